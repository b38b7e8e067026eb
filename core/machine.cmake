target_sources(quoril_emu PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/machine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ports.cpp
    ${CMAKE_CURRENT_LIST_DIR}/if1.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ula.cpp)
