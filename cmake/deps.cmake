# Every library the runtime links, found through pkg-config. Modules add theirs to TOLVO_DEPS.
pkg_check_modules(GC REQUIRED IMPORTED_TARGET bdw-gc)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(FMT REQUIRED IMPORTED_TARGET fmt)
set(TOLVO_CORE_DEPS PkgConfig::GC PkgConfig::UTF8PROC PkgConfig::FMT Threads::Threads)
