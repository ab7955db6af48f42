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
#include "src/enum.h"
#include "src/exception.h"
#include "src/log.h"
#include "src/mp4array.h"
#include "src/mp4file.h"
#include "src/mp4util.h"
