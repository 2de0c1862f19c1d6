// Placeholder for a configured IO whose bits were replaced.
#pragma once

#include <memory>
#include <string>

#include "zentrio/int_io.h"

namespace zentrio {

class StructIO;

class DeadIO {
 public:
  explicit DeadIO(std::shared_ptr<IOBase> replaced) : replaced_(std::move(replaced)) {}
  const std::string& name() const { return replaced_->name(); }
  const IOBase& replaced() const { return *replaced_; }
  // Replaces further bits of the original IO.
  StructIO& replace_io(const std::string& name, const std::string& frm, const ReplaceOptions& opts = {});

 private:
  std::shared_ptr<IOBase> replaced_;
};

}  // namespace zentrio
