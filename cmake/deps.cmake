# Every library the runtime links, found through pkg-config, in one place.
pkg_check_modules(GC REQUIRED IMPORTED_TARGET bdw-gc)
pkg_check_modules(FMT REQUIRED IMPORTED_TARGET fmt)
set(TOLVO_CORE_DEPS PkgConfig::GC PkgConfig::FMT Threads::Threads)

# The rest, each with the group of libraries it belongs to: libtolvo.so names a "-" library
# directly, and loads the shared libraries of any other group on first use (core/lazy.h; a
# module asks for its group by that name). libcrypto and abseil's time zones load on first use
# too: libcrypto binds all its symbols at load and abseil's zones are a dozen objects, which
# together cost a program that prints one line more than the rest of its start. TOLVO_DEPS
# holds them all, for the programs that call them themselves (tests, benchmarks, harnesses);
# TOLVO_LINKED_DEPS those linked directly; TOLVO_LAZY_DEPS "GROUP PREFIX" pairs.
set(TOLVO_DEPS)
set(TOLVO_LINKED_DEPS)
set(TOLVO_LAZY_DEPS)
foreach(entry
    "text UTF8PROC libutf8proc" "dezimal GMP gmp" "regex RE2 re2"
    "gui GLFW glfw3" "gui.font STB stb" "gui.font FREETYPE freetype2" "gui IMGUI imgui" "gui GL gl"
    "gui X11 x11" "gui.svg RSVG librsvg-2.0" "gui.markdown MD4C md4c"
    "gui.notify NOTIFY libnotify"
    "bild.png PNG libpng" "bild.jpeg JPEG libjpeg" "bild.gif GIF libgif" "bild.tiff TIFF libtiff-4"
    "bild.webp WEBP libwebp libwebpdemux"
    "klang.device ALSA alsa" "klang.decode SNDFILE sndfile" "klang.decode VORBIS vorbis ogg"
    "klang.decode MPG123 libmpg123" "klang.decode SAMPLERATE samplerate"
    "hash CRYPTO libcrypto" "zeit ABSL_TZ absl_time absl_time_zone"
    "db SQLITE sqlite3" "netz CURL libcurl" "netz SSL libssl" "pack ZIP libzip" "pack ZLIB zlib")
  separate_arguments(parts UNIX_COMMAND "${entry}")
  list(POP_FRONT parts group prefix)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${parts})
  list(APPEND TOLVO_DEPS PkgConfig::${prefix})
  if(group STREQUAL "-")
    list(APPEND TOLVO_LINKED_DEPS PkgConfig::${prefix})
  else()
    list(APPEND TOLVO_LAZY_DEPS "${group} ${prefix}")
  endif()
endforeach()
