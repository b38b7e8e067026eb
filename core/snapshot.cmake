# Snapshot loading (SNA, Z80) and the Z80 writer, part of the emulation library.
target_sources(quoril_emu PRIVATE ${CMAKE_CURRENT_LIST_DIR}/snapshot.cpp)
