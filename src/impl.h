// Everything the library's own sources share.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mp4/mp4.h"
#include "platform/io.h"
#include "src/engine/file.h"
#include "src/util/array.h"
#include "src/util/enum_table.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"
