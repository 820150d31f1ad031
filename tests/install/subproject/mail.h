// The user name of the first mail address in a text.
#pragma once

#include <string>

std::string FirstUser(const char* szText);
