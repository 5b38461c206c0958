#!/usr/bin/env bash
# Builds the C libraries the browser build links, from Debian's source packages, with
# Emscripten. Each lands in its own prefix under the cache, keyed by package version,
# Emscripten version and the recipe below, so a machine builds each once:
#   ${ZELK_WEB_CACHE:-~/.cache/zelkora-web}/<package>-<version>-em<emcc>-<recipe>/{include,lib}
# Prints the CMake prefix path (the prefixes joined by ';') on its last line. Exits with 3
# when a tool or a source package cannot be had (no network, say), 1 when a build fails.
# apt only reads a configuration of this script's own (a deb-src entry made from the
# machine's deb entries); the machine's sources are never changed. When the cache holds every
# library for this Emscripten and recipe, apt is not asked at all (the newest cached version
# of each is used; ZELK_WEB_REFRESH=1 asks apt for the current ones).
# Sourced, it only defines its functions (the tests read the cache names from them).
set -euo pipefail

CACHE=${ZELK_WEB_CACHE:-$HOME/.cache/zelkora-web}
JOBS=${JOBS:-$(nproc)}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

APT_DIR=$CACHE/apt
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$APT_DIR/sources.list.d"
          -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR/cache"
          -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")

# The lists are read anew once a day: a mirror drops a superseded version's source, so lists
# kept from long ago would name a version that can no longer be fetched.
apt_setup() {
    [ -n "$(find "$APT_DIR/updated" -mmin -1440 2>/dev/null)" ] && return 0
    mkdir -p "$APT_DIR/sources.list.d" "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
    # The machine's own deb entries, turned into source entries.
    : >"$APT_DIR/sources.list.d/src.sources"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # Security archives here carry no sources; the release's own archive does.
        awk -v RS= -v ORS='\n\n' '!/-security/' "$f" |
            sed -e 's/^Types:.*deb\b.*/Types: deb-src/' >>"$APT_DIR/sources.list.d/src.sources"
    done
    : >"$APT_DIR/sources.list.d/src.list"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        grep -v -e '-security' "$f" | sed -n -e 's/^deb \(.*\)/deb-src \1/p' >>"$APT_DIR/sources.list.d/src.list"
    done
    apt-get "${apt_opts[@]}" update -qq >&2 || { echo "build-libs: cannot read the source package lists" >&2; exit 3; }
    touch "$APT_DIR/updated"
}

# The version apt would fetch for a source package.
source_version() {
    apt-get "${apt_opts[@]}" source --print-uris "$1" 2>/dev/null |
        sed -n "s/^'[^']*' $1_\(.*\)\.dsc .*/\1/p" | head -1
}

# Fetches and unpacks a source package into $2; prints the unpacked folder.
fetch_source() {
    local name=$1 into=$2
    mkdir -p "$into"
    (cd "$into" && apt-get "${apt_opts[@]}" source -qq "$name" >&2) || return 1
    find "$into" -mindepth 1 -maxdepth 1 -type d | head -1
}

PREFIXES=()

# A recipe's key: a changed recipe builds anew.
recipe_of() { declare -f "$1" | sha1sum | cut -c1-8; }

# The cache folder of PACKAGE at VERSION built by FUNCTION with this Emscripten.
prefix_of() { echo "$CACHE/$1-${2//[:~]/_}-em$EMVERSION-$(recipe_of "$3")"; }

# The newest folder of PACKAGE built by FUNCTION in the cache, or nothing. (A version begins
# with a digit, so "libsdl2" never takes "libsdl2-ttf"'s folders.)
cached_prefix() {
    local dir
    for dir in "$CACHE/$1"-[0-9]*-em"$EMVERSION-$(recipe_of "$2")"; do
        if [ -f "$dir/.built" ]; then echo "$dir"; fi
    done | sort -V | tail -1
}

# build PACKAGE FUNCTION: builds into the cache unless that version is already there.
build() {
    local pkg=$1 fn=$2 version prefix work src
    if [ "$FROM_CACHE" = 1 ]; then
        PREFIXES+=("$(cached_prefix "$pkg" "$fn")")
        return
    fi
    apt_setup
    version=$(source_version "$pkg")
    [ -n "$version" ] || { echo "build-libs: no source package $pkg" >&2; exit 3; }
    prefix=$(prefix_of "$pkg" "$version" "$fn")
    if [ ! -f "$prefix/.built" ]; then
        echo "build-libs: building $pkg $version for the web" >&2
        local started=$SECONDS
        work=$(mktemp -d "$CACHE/work-$pkg.XXXXXX")
        rm -rf "$prefix"
        mkdir -p "$prefix/include" "$prefix/lib"
        src=$(fetch_source "$pkg" "$work") || { echo "build-libs: could not fetch the source of $pkg" >&2; exit 3; }
        (cd "$src" && "$fn" "$prefix" "$work") >"$work/build.log" 2>&1 || {
            echo "build-libs: $pkg failed; last lines of $work/build.log:" >&2
            tail -30 "$work/build.log" >&2
            exit 1
        }
        rm -rf "$work"
        touch "$prefix/.built"
        echo "build-libs: $pkg built in $((SECONDS - started)) s" >&2
    fi
    PREFIXES+=("$prefix")
}

# Compiles C files with emcc into one static library.
archive() {
    local lib=$1; shift
    local objs=() f o
    for f in "$@"; do
        o=$(basename "${f%.c}").o
        emcc -O2 -c "$f" -o "$o" ${CFLAGS_EXTRA:-}
        objs+=("$o")
    done
    emar rcs "$lib" "${objs[@]}"
}

build_zlib() {
    local prefix=$1
    CFLAGS_EXTRA="-DHAVE_UNISTD_H -DHAVE_STDARG_H" archive "$prefix/lib/libz.a" \
        adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c \
        infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
    cp zlib.h zconf.h "$prefix/include/"
}

# SHA-256 from the small BSD message-digest library.
build_libmd() {
    local prefix=$1
    : >config.h
    CFLAGS_EXTRA="-I. -Iinclude -include config.h" archive "$prefix/lib/libmd.a" src/sha2.c
    cp include/sha2.h "$prefix/include/"
}

build_bullet() {
    local prefix=$1
    emcmake cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_EXTRAS=OFF \
        -DBUILD_UNIT_TESTS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_PYBULLET=OFF -DUSE_GLUT=OFF \
        -DUSE_GRAPHICAL_BENCHMARK=OFF -DINSTALL_LIBS=ON
    cmake --build build -j "$JOBS" --target BulletDynamics BulletCollision LinearMath
    cp build/src/BulletDynamics/libBulletDynamics.a build/src/BulletCollision/libBulletCollision.a \
        build/src/LinearMath/libLinearMath.a "$prefix/lib/"
    mkdir -p "$prefix/include/bullet"
    (cd src && find . -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;)
}

build_libsdl2() {
    local prefix=$1
    emcmake cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
    cmake --build build -j "$JOBS"
    cmake --install build
}

# On the zlib above: its own copy would clash with it at link time.
build_freetype() {
    local prefix=$1
    emcmake cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=ON -DZLIB_INCLUDE_DIR="$ZLIB_PREFIX/include" \
        -DZLIB_LIBRARY="$ZLIB_PREFIX/lib/libz.a" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
    cmake --build build -j "$JOBS"
    cmake --install build
}

# SDL_ttf is one C file over SDL and FreeType.
build_libsdl2_ttf() {
    local prefix=$1
    CFLAGS_EXTRA="-I$SDL_PREFIX/include/SDL2 -I$FREETYPE_PREFIX/include/freetype2 -DTTF_USE_HARFBUZZ=0" \
        archive "$prefix/lib/libSDL2_ttf.a" SDL_ttf.c
    mkdir -p "$prefix/include/SDL2"
    cp SDL_ttf.h "$prefix/include/SDL2/"
}

# WAV and the other uncompressed formats; no external codecs.
build_libsndfile() {
    local prefix=$1
    emcmake cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
        -DBUILD_REGTEST=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF \
        -DINSTALL_MANPAGES=OFF -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_PKGCONFIG_MODULE=OFF
    cmake --build build -j "$JOBS" --target sndfile
    cp build/libsndfile.a "$prefix/lib/"
    cp include/sndfile.h "$prefix/include/"
    [ -f build/include/sndfile.h ] && cp build/include/sndfile.h "$prefix/include/" || true
}

# Each source package and its recipe, in the order they build (later ones use earlier ones).
LIBRARIES=(zlib:build_zlib libmd:build_libmd bullet:build_bullet libsndfile:build_libsndfile
           freetype:build_freetype libsdl2:build_libsdl2 libsdl2-ttf:build_libsdl2_ttf)

main() {
    EMVERSION=$(emcc -dumpversion 2>/dev/null || true)
    [ -n "$EMVERSION" ] || { echo "build-libs: emcc not found (install emscripten)" >&2; exit 3; }
    mkdir -p "$CACHE"
    FROM_CACHE=1
    [ "${ZELK_WEB_REFRESH:-0}" = 1 ] && FROM_CACHE=0
    local entry
    for entry in "${LIBRARIES[@]}"; do
        [ -n "$(cached_prefix "${entry%%:*}" "${entry#*:}")" ] || FROM_CACHE=0
    done
    for entry in "${LIBRARIES[@]}"; do
        build "${entry%%:*}" "${entry#*:}"
        case ${entry%%:*} in
            zlib) ZLIB_PREFIX=${PREFIXES[-1]} ;;
            freetype) FREETYPE_PREFIX=${PREFIXES[-1]} ;;
            libsdl2) SDL_PREFIX=${PREFIXES[-1]} ;;
        esac
    done
    (IFS=';'; echo "${PREFIXES[*]}")
}

[ "${BASH_SOURCE[0]}" != "$0" ] || main "$@"
