// Replacing IOs of gateways and virtual devices by IOs of other formats.
#include <algorithm>
#include <cstdio>

#include "module_state.h"
#include "text.h"
#include "zentrio/dead_io.h"
#include "zentrio/errors.h"
#include "zentrio/gateway.h"
#include "zentrio/int_io.h"
#include "zentrio/io_list.h"
#include "zentrio/module.h"
#include "zentrio/struct_io.h"

namespace zentrio {

using detail::fmt;

// Builds a StructIO over the parent's bytes in the format given by frm. Every check runs before
// the IO is created or registered, so any ValueError or TypeError leaves the IO list unchanged.
StructIO& replace_io_impl(IOBase& parent, const std::string& name, const std::string& frm, const ReplaceOptions& opts) {
  StructIO::Format format = StructIO::parse_format(frm);
  // An empty byteorder option inherits the parent's.
  std::string byteorder = opts.byteorder.empty() ? parent.byteorder() : opts.byteorder;
  if (byteorder != "little" && byteorder != "big") throw ValueError("byteorder must be 'little' or 'big'");
  const std::string& wordorder = opts.wordorder;
  // Format letter '?' makes a single-bit IO; every other letter makes a byte-based value.
  const bool bit = format.letter == '?';

  auto* gateway = dynamic_cast<Gateway*>(&parent.device());
  if (!gateway) throw TypeError(fmt("io '{0}' can not be replaced", parent.name()));

  IOConfig cfg;
  cfg.name = name;
  cfg.defaultvalue = opts.defaultvalue;
  cfg.byte_address = parent.slc_start();
  char index[16];
  // The index is the start address padded to four digits, so address 12 gives "0012".
  std::snprintf(index, sizeof index, "%04d", parent.slc_start());
  cfg.index = index;
  cfg.bmk = opts.bmk;

  detail::Replacement rep;
  rep.parent = &parent;
  int start = parent.slc_start();
  int stop;
  if (bit) {
    if (!wordorder.empty()) throw ValueError("you can not use wordorder for bit based ios");
    // A two-byte parent gives bits 0 to 15.
    int highest = parent.length() * 8 - 1;
    if (opts.bit < 0 || opts.bit > highest) throw ValueError(fmt("bitaddress must be a value between 0 and {0}", highest));
    cfg.bitlength = 1;
    cfg.bit_address = opts.bit;
    rep.parent_default = detail::IOAccess::default_bytes(parent);
    // The parent's default bytes are reversed when the byte orders differ, so bit numbers count in
    // the new IO's order.
    if (parent.byteorder() != byteorder) std::reverse(rep.parent_default.begin(), rep.parent_default.end());
    // A bit IO covers only the byte holding its bit, so bit 11 covers start+1.
    start += opts.bit / 8;
    stop = start + 1;
  } else {
    cfg.bitlength = 8 * format.size();
    if (!wordorder.empty()) {
      if (wordorder != "little" && wordorder != "big") throw ValueError("wordorder must be 'little' or 'big'");
      // Word order swaps two-byte words, so the value's length must be even.
      if (format.size() % 2 != 0) throw ValueError("the byte length of new io must must be even to use wordorder");
    }
    stop = start + format.size();
  }
  Span scope = gateway->span_of(parent.type());
  // The new range must lie inside the gateway's process-image span for the parent's IO type.
  if (start < scope.start || stop > scope.stop) throw ValueError("registered value does not fit process image scope");

  if (opts.event.callable()) {
    // Checked before anything changes, so a refused event leaves the IO list as it was.
    if (opts.delay < 0) throw ValueError("parameter 'delay' must be 0 or a positive integer");
    if (opts.edge != RISING && opts.edge != FALLING && opts.edge != BOTH) {
      throw ValueError("parameter 'edge' must be zentrio.RISING, zentrio.FALLING or zentrio.BOTH");
    }
    if (opts.edge != BOTH && !bit) throw ValueError("parameter 'edge' can be used with bit io objects only");
  }

  auto io = std::make_shared<StructIO>(parent.device(), cfg, parent.type(), byteorder, format, wordorder, parent.name(),
                                       bit ? opts.bit : 0, true);
  // An explicit export option wins; otherwise the parent's export flags are copied.
  if (opts.exported) io->set_export(*opts.exported);
  else detail::IOAccess::set_export_flags(*io, detail::IOAccess::export_flags(parent));

  Zentrio& mod = parent.device().module();
  auto& st = detail::state_of(mod);
  // The replacement record links the new IO to its parent, and keep holds a shared reference in
  // the module state. The event is registered only after the IO is in the list.
  detail::IOAccess::register_io(mod.io, io, &rep);
  st.keep(io);
  if (opts.event.callable()) io->reg_event(opts.event, opts.delay, opts.edge, opts.as_thread);
  return *io;
}

StructIO& DeadIO::replace_io(const std::string& name, const std::string& frm, const ReplaceOptions& opts) {
  // Replacing through a DeadIO works on the IO it stands for, so the new IO again covers that
  // original IO's bytes.
  return replace_io_impl(*replaced_, name, frm, opts);
}

}  // namespace zentrio
