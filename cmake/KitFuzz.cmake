# kit_add_fuzz_targets(<program> <library> [PREFIX <prefix>])
# Makes one libFuzzer target <prefix><name> per fuzz/<name>.cpp of the calling program, linked with <library>,
# and a test <program>_fuzz_<name> that runs it briefly. Its corpus starts from the small files of our own in
# fuzz/seeds/<name>/ and the sample game files that fuzz/<name>.seeds lists (relative to KIT_FIXTURES_DIR);
# a listed file that is missing stops the configure step, so no target runs from a corpus emptier than meant.
function(kit_add_fuzz_targets program library)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "PREFIX" "")
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp")
    foreach(source IN LISTS sources)
        get_filename_component(name "${source}" NAME_WE)
        set(target "${arg_PREFIX}${name}")
        add_executable(${target} "${source}")
        target_link_libraries(${target} PRIVATE ${library} kit_warnings)
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)

        set(corpus "${CMAKE_CURRENT_BINARY_DIR}/corpus/${name}")
        file(MAKE_DIRECTORY "${corpus}")
        file(GLOB own_seeds CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds/${name}/*")
        set(fixture_seeds)
        set(seeds_file "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}.seeds")
        if(EXISTS "${seeds_file}")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${seeds_file}")
            file(STRINGS "${seeds_file}" listed REGEX "^[^#]")
            foreach(seed IN LISTS listed)
                if(NOT EXISTS "${KIT_FIXTURES_DIR}/${seed}")
                    message(FATAL_ERROR "Seed ${seed} of fuzz target ${target} is not in ${KIT_FIXTURES_DIR} "
                                        "(set KIT_FIXTURES_DIR to the folder of sample game files)")
                endif()
                list(APPEND fixture_seeds "${KIT_FIXTURES_DIR}/${seed}")
            endforeach()
        endif()
        if(NOT own_seeds AND NOT fixture_seeds)
            message(FATAL_ERROR "Fuzz target ${target} has no seeds (fuzz/seeds/${name}/ or fuzz/${name}.seeds)")
        endif()
        file(COPY ${own_seeds} ${fixture_seeds} DESTINATION "${corpus}")

        add_test(NAME ${program}_fuzz_${name}
                 COMMAND ${target} -max_total_time=20 -timeout=10 -rss_limit_mb=2048 "${corpus}")
    endforeach()
endfunction()
