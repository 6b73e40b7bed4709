// Runs `sh -c "$TOLVO_T_BEFEHL"` (or the program $TOLVO_T_PROGRAMM) as a child process, with
// "zeitlimit_ms" $TOLVO_T_LIMIT, and
// prints the result, then whether the program has its terminal's foreground again and whether
// its SIGINT, SIGTERM, SIGHUP, SIGTSTP and SIGCHLD are handled as they were before. With
// TOLVO_T_HINTERGRUND=1 it first starts itself again in a process group of its own, a background
// job of the same terminal, and waits for that. The terminal tests of the prozess module run it on
// a pseudo-terminal.
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tolvo/compiled.h"

extern char **environ;

static void sag(const char *s) { tolvo_sag_text(tolvo_c_text(s)); }

static void runAsBackgroundJob() {
  setenv("TOLVO_T_HINTERGRUND", "2", 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  char self[] = "/proc/self/exe";
  char *argv[] = {self, NULL};
  pid_t pid;
  if (posix_spawn(&pid, self, NULL, &attr, argv, environ) != 0) return;
  int st;
  waitpid(pid, &st, 0);
  sag("innen fertig");
}

static const int sigs[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCHLD};

extern "C" void tolvo_main_body() {
  struct sigaction before[5];
  for (int i = 0; i < 5; ++i) sigaction(sigs[i], NULL, &before[i]);
  const char *mode = getenv("TOLVO_T_HINTERGRUND");
  if (mode != NULL && mode[0] == '1') {
    runAsBackgroundJob();
  } else {
    uintptr_t args = tolvo_list_create();
    const char *prog = getenv("TOLVO_T_PROGRAMM");
    if (prog != NULL) {
      tolvo_list_append_text(args, tolvo_c_text(prog));
    } else {
      tolvo_list_append_text(args, tolvo_c_text("sh"));
      tolvo_list_append_text(args, tolvo_c_text("-c"));
      tolvo_list_append_text(args, tolvo_c_text(getenv("TOLVO_T_BEFEHL")));
    }
    uintptr_t opts = tolvo_map_create();
    tolvo_map_set_text(opts, tolvo_c_text("zeitlimit_ms"),
                       tolvo_wert_ganz(atoll(getenv("TOLVO_T_LIMIT"))));
    void *frame = tolvo_try_push();
    if (setjmp(*(jmp_buf *)frame) == 0) {
      uintptr_t m = tolvo_prozess_ausgeführt(args, opts, 2, 1, 1);
      TOLVO_CHECK();
      tolvo_try_pop();
      tolvo_sag_boxed_value(tolvo_wert_karte(m));
    } else {
      tolvo_try_pop();
      uintptr_t e = tolvo_thrown_handle_load();
      tolvo_thrown_clear();
      tolvo_sag_fehler(e);
    }
  }
  sag(tcgetpgrp(0) == getpgrp() ? "vordergrund ja" : "vordergrund nein");
  int same = 1;
  for (int i = 0; i < 5; ++i) {
    struct sigaction sa;
    sigaction(sigs[i], NULL, &sa);
    same = same && sa.sa_handler == before[i].sa_handler;
  }
  sag(same ? "signale wie vorher" : "signale verändert");
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
