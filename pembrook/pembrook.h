#pragma once
// The entry-field control library: pembrook::ScrollBox, ClockBox, DateBox and IPBox.

// Registers "VarnelPembrook.ScrollBox", "VarnelPembrook.ClockBox", "VarnelPembrook.DateBox" and
// "VarnelPembrook.IPBox" with the control factory; the program calls it once at start. A control
// made by class name has been placed the way a host window places it: its stored properties were
// read, all absent, so it is unlocked and enabled and shows its placement text ("12:00" for
// ScrollBox and ClockBox, nothing for DateBox and IPBox). A host with stored values calls
// ReadProperties with them.
void registerPembrookControls();
