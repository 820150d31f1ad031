/*
 * Returns the version text compiled in here, whatever header a caller includes.
 */
#include "pattern/version.h"

namespace pattern {

const char* Version() {
  return PATTERN_VERSION_STRING;
}

}  // namespace pattern
