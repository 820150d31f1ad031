import os
import sqlite3

import pytest

import patternre

EXAMPLES = os.environ.get(
    "PATTERNRE_EXAMPLES", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples"))


@pytest.fixture
def sqlite():
    """An in-memory database with the extension loaded."""
    connection = sqlite3.connect(":memory:")
    connection.enable_load_extension(True)
    connection.load_extension(patternre.sqlite_extension_path())
    connection.enable_load_extension(False)
    yield connection
    connection.close()
