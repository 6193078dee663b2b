#pragma once

#include <cstdint>

// The largest message the user's mail service takes, in bytes as it counts them (encoded); 0 when
// the user turned the check off. The user's configuration file (~/.config/ostrel/ostrel.conf,
// section [Mail], SizeLimitMB) sets it in megabytes of 1024 x 1024 bytes; without a setting, or
// with one that is no number of zero or more, it is 25 MB, the common ceiling.
int64_t MailSizeLimit();

inline constexpr double kDefaultMailSizeLimitMB = 25;
