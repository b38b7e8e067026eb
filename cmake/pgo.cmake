# Profile-guided optimisation of the emulation libraries (the processor, the machine, tapes, snapshots and the AY).
#
# A GCC release build first builds the same sources a second time in <build>/pgo with those two libraries
# instrumented, runs scripts/pgo-train there (the project's own deterministic programs: the processor's
# instruction mix and the headless machine running BASIC, border, AY and tape work), and compiles the libraries here
# with the profile it wrote. The same sources give the same profile and so the same build. -DQUORIL_PGO=OFF builds
# without it; the sanitizer, fuzz and debug builds never use it.
option(QUORIL_PGO "Optimise the emulation with the profile of the project's own training run (GCC release builds)" ON)
# Set only in the instrumented training build itself.
option(QUORIL_PGO_TRAINING "Instrument the emulation libraries for the training run" OFF)

set(pgo_libraries quoril_cpu quoril_emu)

if(QUORIL_PGO_TRAINING)
    # Profile names are the object paths relative to the build directory, so that the build above finds them.
    foreach(lib ${pgo_libraries})
        target_compile_options(${lib} PRIVATE -fprofile-generate=${CMAKE_BINARY_DIR}/profile
                                              -fprofile-prefix-path=${CMAKE_BINARY_DIR} -fprofile-update=single)
        target_link_options(${lib} INTERFACE -fprofile-generate)
    endforeach()
    return()
endif()

if(NOT QUORIL_PGO OR QUORIL_SANITIZE OR QUORIL_FUZZ OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
    return()
endif()

include(ExternalProject)
# Under make the training build shares the jobs of the build that started it.
if(CMAKE_GENERATOR MATCHES "Make")
    set(pgo_build $(MAKE))
else()
    set(pgo_build ${CMAKE_COMMAND} --build . --target)
endif()
set(pgo_dir ${CMAKE_BINARY_DIR}/pgo)
string(TOUPPER ${CMAKE_BUILD_TYPE} pgo_config)
# The training build follows every source change (its own make decides what to rebuild).
ExternalProject_Add(pgo_training_build
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${pgo_dir}
    # The same compiler and flags, or the profile would not match the code compiled here.
    CMAKE_CACHE_ARGS -DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE} -DCMAKE_CXX_COMPILER:FILEPATH=${CMAKE_CXX_COMPILER}
                     -DCMAKE_C_COMPILER:FILEPATH=${CMAKE_C_COMPILER} -DCMAKE_CXX_FLAGS:STRING=${CMAKE_CXX_FLAGS}
                     -DCMAKE_CXX_FLAGS_${pgo_config}:STRING=${CMAKE_CXX_FLAGS_${pgo_config}}
                     -DQUORIL_PGO:BOOL=OFF -DQUORIL_PGO_TRAINING:BOOL=ON
    BUILD_COMMAND ${pgo_build} bench-cpu quoril-headless
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${pgo_dir}/bench-cpu ${pgo_dir}/quoril-headless)
# The training runs again only when a training program changed.
add_custom_command(OUTPUT ${pgo_dir}/profile.stamp
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/pgo-train ${pgo_dir}
    COMMAND ${CMAKE_COMMAND} -E touch ${pgo_dir}/profile.stamp
    DEPENDS pgo_training_build ${pgo_dir}/bench-cpu ${pgo_dir}/quoril-headless ${CMAKE_SOURCE_DIR}/scripts/pgo-train
    COMMENT "Training run for the profile-guided build"
    VERBATIM)
add_custom_target(pgo_profile DEPENDS ${pgo_dir}/profile.stamp)

foreach(lib ${pgo_libraries})
    add_dependencies(${lib} pgo_profile)
    # The target's sources as absolute paths: source properties take relative paths from this directory.
    get_target_property(listed ${lib} SOURCES)
    get_target_property(source_dir ${lib} SOURCE_DIR)
    set(sources "")
    foreach(source ${listed})
        if(NOT IS_ABSOLUTE "${source}")
            set(source "${source_dir}/${source}")
        endif()
        list(APPEND sources "${source}")
    endforeach()
    # The processor's run loop is compiled without the profile: laid out for the training's paths, its routines
    # ran BASIC and border loops 10-17 % slower on an AMD EPYC host (zexdoc the same), while the rest of the
    # profile still pays (the AY, the machine).
    list(FILTER sources EXCLUDE REGEX "z80_run\\.cpp$")
    # A function the training never reaches is optimised as usual rather than for size.
    set_source_files_properties(
        ${sources} TARGET_DIRECTORY ${lib}
        PROPERTIES COMPILE_OPTIONS "-fprofile-use=${pgo_dir}/profile;-fprofile-prefix-path=${CMAKE_BINARY_DIR};-fprofile-partial-training;-Wno-missing-profile"
                   OBJECT_DEPENDS ${pgo_dir}/profile.stamp)
endforeach()
