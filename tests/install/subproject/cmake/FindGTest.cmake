# Finds no GoogleTest, as on a machine that has none.
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(GTest REQUIRED_VARS GTEST_NOT_INSTALLED_HERE)
