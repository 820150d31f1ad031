# Copies into TREE what building the Python package from PROJECT_DIR/python
# reads: the package's folder, the engine's sources and the project's
# CMakeLists.txt, which holds the version; a fresh copy, so that nothing
# removed from the sources lingers.
foreach(variable PROJECT_DIR TREE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE ${TREE})
file(COPY ${PROJECT_DIR}/python DESTINATION ${TREE}
     PATTERN build EXCLUDE PATTERN *.egg-info EXCLUDE PATTERN __pycache__ EXCLUDE)
file(COPY ${PROJECT_DIR}/pattern ${PROJECT_DIR}/CMakeLists.txt DESTINATION ${TREE})
