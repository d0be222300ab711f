// New threads from the program's forum post. The post carries no credential, so the account
// is only checked to exist; the limits keep one account from flooding the forum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "site/store.h"

namespace vantorel::site {

inline constexpr std::int64_t kShareForumId = 19;
inline constexpr std::size_t kSubjectMaxBytes = 255;
inline constexpr std::size_t kMessageMaxBytes = 64 * 1024;
inline constexpr std::int64_t kPostIntervalSeconds = 60;

// The posted fields, decoded (GBK bytes).
struct NewThread {
  std::string action;
  std::string username;
  std::string subject;
  std::string message;
  std::string fid;
};

struct PostOutcome {
  enum class Result {
    kStored,
    kNotANewThread,   // action is not "newthread" or fid is not "19"
    kMalformed,       // empty subject or message, or a control byte in the subject
    kUnknownAccount,  // no account of that name
    kTooLong,         // subject over 255 bytes or message over 64 KiB
    kTooSoon,         // the account's last thread is less than a minute old
  };
  Result result = Result::kMalformed;
  std::int64_t thread_id = 0;
};

// Stores the thread and adds one point to its account, or stores nothing.
PostOutcome post_thread(Store& store, const NewThread& post);

}  // namespace vantorel::site
