// How a write to an object's field treats an unchanged value and the object's observers, and
// whether a change of a link is told to them. The numbers of TWriteMode are the ones the write
// modes have always had.
#pragma once

enum class TWriteMode : int {
  kAlways = 0,          // write and notify always
  kNotifyOnChange = 1,  // write and notify when the value changes
  kSilent = 2,          // write a changed value without telling anyone
};

enum class TLinkNotify : bool {
  kQuiet = false,  // change the link without telling anyone
  kNotify = true,  // change the link and tell the observers
};
