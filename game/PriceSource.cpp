/*
 * Gives all callers one shared generator, built on the first call.
 */
#include "PriceSource.h"

namespace mercavela {

PriceSource& PriceSource::Process() {
  static PriceSource source;
  return source;
}

}  // namespace mercavela
