# The JUCE modules are compiled once, into two static libraries that every target shares:
#   quorvane_juce_core  core, events, data structures, audio basics, audio devices (ALSA, JACK;
#                       libcurl for juce_core's HTTPS) - the core library links only this one;
#   quorvane_juce_gui   graphics, the GUI modules and the audio modules built on them (FreeType,
#                       png, jpeg) on top of quorvane_juce_core - linked by the UI.
# A core program that uses a GUI class therefore fails to link (tests/layers checks the rest).

find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(QV_JACK REQUIRED IMPORTED_TARGET jack)
pkg_check_modules(QV_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(QV_PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(QV_JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(QV_ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(QV_FREETYPE REQUIRED IMPORTED_TARGET freetype2)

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
    JUCE_JACK_CLIENT_NAME="${PROJECT_NAME}"
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_STANDALONE_APPLICATION=1)

# A static library of the given JUCE modules' own sources. A module's dependencies on other
# modules are left out (JUCE's module targets would otherwise compile them into every library
# that names a module): they come from the libraries listed after DEPENDS.
function(quorvane_add_juce_library name)
    cmake_parse_arguments(ARG "" "" "MODULES;DEPENDS" ${ARGN})
    add_library(${name} STATIC)
    foreach(module IN LISTS ARG_MODULES)
        get_target_property(sources juce::${module} INTERFACE_SOURCES)
        get_target_property(definitions juce::${module} INTERFACE_COMPILE_DEFINITIONS)
        get_target_property(includes juce::${module} INTERFACE_INCLUDE_DIRECTORIES)
        get_target_property(features juce::${module} INTERFACE_COMPILE_FEATURES)
        get_target_property(links juce::${module} INTERFACE_LINK_LIBRARIES)
        target_sources(${name} PRIVATE ${sources})
        target_compile_definitions(${name} PUBLIC ${definitions})
        target_include_directories(${name} SYSTEM PUBLIC ${includes})
        if(features)
            target_compile_features(${name} PUBLIC ${features})
        endif()
        foreach(link IN LISTS links)
            set(module_path "")
            if(TARGET ${link})
                get_target_property(module_path ${link} INTERFACE_JUCE_MODULE_PATH)
            endif()
            if(NOT module_path)
                target_link_libraries(${name} PRIVATE ${link})
            endif()
        endforeach()
    endforeach()
    target_link_libraries(${name}
        PUBLIC ${ARG_DEPENDS} juce::juce_recommended_config_flags)
    target_compile_definitions(${name} PUBLIC ${QUORVANE_JUCE_DEFINITIONS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    # JUCE's own sources are not ours: keep their warnings quiet.
    target_compile_options(${name} PRIVATE -w)
endfunction()

quorvane_add_juce_library(quorvane_juce_core
    MODULES juce_core juce_events juce_data_structures juce_audio_basics juce_audio_devices
    DEPENDS PkgConfig::QV_ALSA PkgConfig::QV_JACK PkgConfig::QV_CURL PkgConfig::QV_ZLIB)

quorvane_add_juce_library(quorvane_juce_gui
    MODULES juce_graphics juce_gui_basics juce_gui_extra
            juce_audio_formats juce_audio_processors juce_audio_utils
    DEPENDS quorvane_juce_core PkgConfig::QV_FREETYPE PkgConfig::QV_PNG PkgConfig::QV_JPEG)
