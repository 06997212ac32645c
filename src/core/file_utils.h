#pragma once
// The file and directory utilities in one include.

#include "core/crc32.h"
#include "core/dir_utils.h"
#include "core/disk_info.h"
#include "core/dos_time.h"
#include "core/move_file.h"
#include "core/temp_name.h"
