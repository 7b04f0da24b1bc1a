# One function makes an edition: the shared-code static library <target>
# (our sources + JUCE) and the VST3 module <target>_VST3.
function(vorq_add_plugin target edition)
    if (edition STREQUAL "PRO")
        set(product "Vorq Pro")
        set(bundle_id com.olmetstudios.vorq.pro)
        set(code QvrP)
        set(is_pro 1)
    elseif (edition STREQUAL "FREE")
        set(product "Vorq Free")
        set(bundle_id com.olmetstudios.vorq.free)
        set(code QvrF)
        set(is_pro 0)
    else()
        message(FATAL_ERROR "unknown edition ${edition}")
    endif()

    juce_add_plugin(${target}
        PRODUCT_NAME "${product}"
        VERSION "${VORQ_VERSION}"
        COMPANY_NAME "Olmet Studios"
        COMPANY_WEBSITE "${VORQ_COMPANY_WEBSITE}"
        COMPANY_EMAIL ""
        BUNDLE_ID ${bundle_id}
        PLUGIN_MANUFACTURER_CODE Manu
        PLUGIN_CODE ${code}
        FORMATS VST3
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        COPY_PLUGIN_AFTER_BUILD FALSE
        VST3_CATEGORIES Fx EQ
        NEEDS_WEB_BROWSER TRUE
        NEEDS_CURL TRUE)

    target_sources(${target} PRIVATE ${VORQ_SOURCES})
    vorq_strict_warnings(${target})
    vorq_juce_module_options(${target})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_compile_definitions(${target}
        PUBLIC
            VORQ_EDITION_PRO=${is_pro}
            VORQ_PRODUCT_NAME="${product}"
            VORQ_VERSION_STRING="${VORQ_VERSION}"
            VORQ_COMPANY_WEBSITE="${VORQ_COMPANY_WEBSITE}"
            VORQ_SERVICE_BASE_URL="${VORQ_SERVICE_BASE_URL}"
            VORQ_DEV_SERVER_URL="${VORQ_DEV_SERVER_URL}"
            JUCE_WEB_BROWSER=1
            JUCE_USE_CURL=1
            JUCE_VST3_CAN_REPLACE_VST2=0
            JUCE_USE_FLAC=0
            JUCE_USE_OGGVORBIS=0)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    vorq_precompile_headers(${target})
    vorq_unity_build(${target} ${VORQ_SOURCES})

    target_link_libraries(${target}
        PRIVATE
            juce::juce_audio_utils
            juce::juce_dsp
            juce::juce_gui_extra
        PUBLIC
            juce::juce_recommended_config_flags)
    if (TARGET VorqFactoryPresets)
        target_link_libraries(${target} PUBLIC VorqFactoryPresets)
    endif()
    if (COMMAND vorq_add_module_assets)
        vorq_add_module_assets(${target} "${product}")
    endif()
endfunction()
