# Current module sources the early core leaves out, as paths relative to the source root.
#
# A file listed here is compiled for brinvale_core only. List a file when the early core has no
# counterpart for it at all (a replaced file needs no entry: early/<module>/<Name>.cpp of the same
# name takes its place by itself). Give the reason beside each entry.
set(BRINVALE_EARLY_EXCLUDED
  # The early CIA1 and CIA2 (early/board/CIA1.*, CIA2.*) are two classes without a common base.
  board/CIA6526.cpp
  board/CIAQuietClock.cpp
  board/CIARegisterReport.cpp
  board/CIAStateFormat.cpp
  board/CIATraceLines.cpp
  # The early CIA2 keeps its report texts in the chip itself (its serial-bus decoder is the early
  # twin early/board/IECCommandDecoder.*, which replaces the current one by name).
  board/CIA2PortReport.cpp
  # The earlier drive CIA has no subclasses: the 1571 and 1581 wire the plain DriveCIA through
  # port tables, so the current build's two wired CIA classes have no place in it.
  iec/D1571CIA.cpp
  iec/D1581CIA.cpp
  # The early IDE64 has no image slots: its controller's device slots stay empty.
  cartridge/IDE64ImageDevice.cpp
  cartridge/IDE64ImageSlots.cpp
  # The early IDE64 has no real-time clock ($DE5F is not driven).
  cartridge/IDE64RealTimeClock.cpp
  # The earlier drive VIAs are standalone chips, each with its own 6522 core; there is no shared
  # VIA base beyond the monitor views.
  iec/DriveVIA6522.cpp
  # The earlier 1581 is a class of its own (early/iec/D1581.*) with its own state fields and sector
  # code: the current 1581's state codec and mechanics have no place in it.
  iec/D1581State.cpp
  iec/D1581Mechanics.cpp
  # The overlay's IDE64 submenus, image dialogs and requests: the early overlay has no IDE64 storage,
  # and its action kinds have no IDE64 requests.
  frontend/Ide64Menu.cpp
)
