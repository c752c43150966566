# The JUCE modules are compiled once, into one static library that every target shares.
# The core library links it too but includes no GUI header.

find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(QV_JACK REQUIRED IMPORTED_TARGET jack)
pkg_check_modules(QV_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(QV_PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(QV_JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(QV_ZLIB REQUIRED IMPORTED_TARGET zlib)

set(QUORVANE_JUCE_DEFINITIONS
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_WEB_BROWSER=0
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_JACK_CLIENT_NAME="Quorvane"
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_APPLICATION_NAME_STRING="Quorvane"
    JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")

function(quorvane_add_juce_library name)
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE ${ARGN}
        PUBLIC juce::juce_recommended_config_flags)
    target_compile_definitions(${name} PUBLIC ${QUORVANE_JUCE_DEFINITIONS})
    # Expose what the modules need to their users: include paths and the module definitions.
    target_include_directories(${name} SYSTEM INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    # JUCE's own sources are not ours: keep their warnings quiet.
    target_compile_options(${name} PRIVATE -w)
endfunction()

quorvane_add_juce_library(quorvane_juce
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_audio_basics juce::juce_audio_devices
    juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
    juce::juce_audio_formats juce::juce_audio_processors juce::juce_audio_utils)
target_link_libraries(quorvane_juce PUBLIC
    PkgConfig::QV_ALSA PkgConfig::QV_JACK PkgConfig::QV_CURL
    PkgConfig::QV_PNG PkgConfig::QV_JPEG PkgConfig::QV_ZLIB)
