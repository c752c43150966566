# Our own targets build with warnings as errors; JUCE's sources are compiled with -w.
add_library(quorvane_warnings INTERFACE)
target_compile_options(quorvane_warnings INTERFACE
    -Wall -Wextra -Werror
    -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wreorder
    -Wno-missing-field-initializers
    # JUCE's ListenerList links an iterator on the caller's stack into the list for the length of
    # a call and unlinks it before returning; GCC 12 takes that for a dangling pointer.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)

# JUCE's headers are seen through the system-include lens so their warnings stay out of ours.
function(quorvane_configure_target target)
    target_link_libraries(${target} PRIVATE quorvane_warnings)
endfunction()

# GCC's flow analysis reports uninitialised std::function / std::regex state inside the standard
# library once sanitizer instrumentation is added; those reports are known false positives.
if(QUORVANE_SANITIZER)
    target_compile_options(quorvane_warnings INTERFACE -Wno-maybe-uninitialized)
endif()
