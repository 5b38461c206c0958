# The browser build: the libraries come from tools/web/build-libs.sh (one install prefix
# each, passed as ZELK_WEB_PREFIXES), header-only ones from the host's Debian packages.
# The targets carry the names the desktop build finds, so the layers' lists stay the same.
set(ZELK_WEB_PREFIXES "" CACHE STRING "Install prefixes of the web libraries, ';'-separated")
if(NOT ZELK_WEB_PREFIXES)
    message(FATAL_ERROR "ZELK_WEB_PREFIXES is empty: configure through ./run web")
endif()

# Header-only libraries from the host, seen through a folder of their own so the host's C
# headers never mix with Emscripten's.
set(host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${host_headers}")
foreach(dir nlohmann glm stb)
    if(NOT EXISTS "/usr/include/${dir}")
        message(FATAL_ERROR "/usr/include/${dir} is missing: ./run deps installs it")
    endif()
    file(CREATE_LINK "/usr/include/${dir}" "${host_headers}/${dir}" SYMBOLIC)
endforeach()
# The glTF reader, one header.
if(NOT EXISTS "/usr/include/tiny_gltf.h")
    message(FATAL_ERROR "/usr/include/tiny_gltf.h is missing: ./run deps installs it")
endif()
file(CREATE_LINK "/usr/include/tiny_gltf.h" "${host_headers}/tiny_gltf.h" SYMBOLIC)
# The GL function types the renderer names (Khronos' header, typedefs only); the rest of
# GL/ stays Emscripten's.
file(MAKE_DIRECTORY "${host_headers}/GL")
file(CREATE_LINK "/usr/include/GL/glcorearb.h" "${host_headers}/GL/glcorearb.h" SYMBOLIC)

function(zelk_web_find out file)
    foreach(prefix ${ZELK_WEB_PREFIXES})
        if(EXISTS "${prefix}/${file}")
            set(${out} "${prefix}/${file}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "web library file ${file} not found in ${ZELK_WEB_PREFIXES}")
endfunction()

function(zelk_web_target name)
    cmake_parse_arguments(ARG "" "" "INCLUDES;LIBS;LINK_OPTIONS" ${ARGN})
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    set(includes "")
    foreach(inc ${ARG_INCLUDES})
        if(IS_ABSOLUTE "${inc}")
            list(APPEND includes "${inc}")
        else()
            # DIR:FILE names the folder DIR of the prefix that has DIR/FILE.
            string(REPLACE ":" "/" marker "${inc}")
            string(REGEX REPLACE ":.*" "" dir "${inc}")
            zelk_web_find(found "${marker}")
            string(LENGTH "${found}" n)
            string(LENGTH "${marker}" m)
            math(EXPR n "${n} - ${m}")
            string(SUBSTRING "${found}" 0 ${n} prefix)
            list(APPEND includes "${prefix}${dir}")
        endif()
    endforeach()
    set(libs "")
    foreach(lib ${ARG_LIBS})
        zelk_web_find(found "lib/${lib}")
        list(APPEND libs "${found}")
    endforeach()
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${includes}"
                                             INTERFACE_LINK_LIBRARIES "${libs}")
    if(ARG_LINK_OPTIONS)
        set_target_properties(${name} PROPERTIES INTERFACE_LINK_OPTIONS "${ARG_LINK_OPTIONS}")
    endif()
endfunction()

zelk_web_target(nlohmann_json::nlohmann_json INCLUDES "${host_headers}")
zelk_web_target(PkgConfig::GLM INCLUDES "${host_headers}")
zelk_web_target(PkgConfig::STB INCLUDES "${host_headers}")
zelk_web_target(PkgConfig::BULLET INCLUDES include/bullet:btBulletDynamicsCommon.h
                LIBS libBulletDynamics.a libBulletCollision.a libLinearMath.a)
zelk_web_target(PkgConfig::MEDIA INCLUDES "${host_headers}" include:zlib.h include:sndfile.h
                LIBS libz.a libsndfile.a)
zelk_web_target(ZLIB::ZLIB INCLUDES include:zlib.h LIBS libz.a)
zelk_web_target(OpenSSL::Crypto INCLUDES include:sha2.h LIBS libmd.a)
zelk_web_target(CURL::libcurl LINK_OPTIONS -sFETCH=1)
zelk_web_target(SDL2::SDL2 INCLUDES "${host_headers}" include/SDL2:SDL.h LIBS libSDL2.a)
zelk_web_target(SDL2_ttf::SDL2_ttf INCLUDES include/SDL2:SDL_ttf.h include/freetype2:ft2build.h LIBS libSDL2_ttf.a libfreetype.a)

# What libc++ 13 lacks of C++20, bridged for this build only.
add_compile_options(-isystem "${CMAKE_SOURCE_DIR}/cmake/web-compat" -Wno-deprecated-experimental-coroutine)
# Emscripten's default turns every throw into an abort; the code catches what it throws.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# Timed sequences hand over from one coroutine to the next by tail calls (clang emits
# them for symmetric transfer): the module needs WebAssembly tail calls (Chrome and
# Android's browser 112+, Safari 18.2+, Firefox 121+).
add_compile_options(-mtail-call)
add_link_options(-mtail-call)

# zelk_web_page(TARGET): links the game as a page: the module, its script, the assets and
# the fonts as one preloaded data file, the persistent folder on IndexedDB.
function(zelk_web_page target)
    set(page "${CMAKE_SOURCE_DIR}/platform/frontend/browser")
    # The browser's sound decoder reads WAV, not MP3: the notification sound goes into the
    # data file as WAV under the file name the kit gives it (the decoder goes by content).
    find_program(ZELK_FFMPEG ffmpeg REQUIRED)
    set(notification_mp3 "${CMAKE_SOURCE_DIR}/assets/Notifications/Notification.mp3")
    set(notification_wav "${CMAKE_CURRENT_BINARY_DIR}/web-assets/Notification.wav")
    add_custom_command(OUTPUT "${notification_wav}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/web-assets"
        COMMAND "${ZELK_FFMPEG}" -loglevel error -y -i "${notification_mp3}" -ac 1 -c:a pcm_s16le "${notification_wav}"
        DEPENDS "${notification_mp3}" VERBATIM)
    add_custom_target(${target}_web_assets DEPENDS "${notification_wav}")
    add_dependencies(${target} ${target}_web_assets)
    # The page is ours, copied beside the script (emcc's own page step fails in this
    # Emscripten when it minifies).
    set_target_properties(${target} PROPERTIES SUFFIX ".js")
    # The page's files get a folder of their own, the one that is served: the target's own
    # build folder also holds the build's makefiles, flags and libraries.
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/site")
    # Then the app's manifest and icons, and last the service worker stamped with the
    # digests of all of them (one version for the build).
    find_program(ZELK_NODE node REQUIRED)
    set(out "$<TARGET_FILE_DIR:${target}>")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy "${page}/zelkora.html" "${out}/zelkora.html"
        COMMAND ${CMAKE_COMMAND} -E copy "${page}/zelkora.html" "${out}/index.html"
        COMMAND ${CMAKE_COMMAND} -E copy "${page}/zelkora.webmanifest" "${out}/zelkora.webmanifest"
        COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_SOURCE_DIR}/assets/AppIcon" "${out}/icons"
        COMMAND ${CMAKE_COMMAND} -E rm -f "${out}/icons/make_icons.sh"
        COMMAND "${ZELK_NODE}" "${CMAKE_SOURCE_DIR}/tools/web/stamp-version.mjs" "${out}")
    target_link_options(${target} PRIVATE
        -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1
        -sINITIAL_MEMORY=64MB -sENVIRONMENT=web -sEXIT_RUNTIME=0
        -sFORCE_FILESYSTEM=1 -lidbfs.js
        "-sEXPORTED_RUNTIME_METHODS=['FS','ccall','cwrap','UTF8ToString']"
        "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free','_zelk_active_scene','_zelk_center_of','_zelk_reachable_center_of','_zelk_time_scale','_zelk_videos_playing','_zelk_position_of','_zelk_text_of','_zelk_web_form_event','_zelk_sound_seconds']"
        --pre-js "${page}/pre.js"
        "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
        "SHELL:--exclude-file *.py" "SHELL:--exclude-file *.sh" "SHELL:--exclude-file *AppIcon*"
        "SHELL:--exclude-file *Notification.mp3"
        "SHELL:--preload-file ${notification_wav}@/assets/Notifications/Notification.mp3"
        "SHELL:--preload-file /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
        "SHELL:--preload-file /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${page}/zelkora.html" "${page}/pre.js" "${notification_wav}"
                 "${page}/zelkora.webmanifest" "${page}/sw.js" "${CMAKE_SOURCE_DIR}/tools/web/stamp-version.mjs")
    # New icons are copied and stamped too.
    file(GLOB icons CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/AppIcon/*.png")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${icons})
endfunction()
