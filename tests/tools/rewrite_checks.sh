# Sourced by the whole-program checks of kestool's writers (pictures, containers, projects): what a
# file written over another keeps and what is not written over.
#
#   check_rewrites LABEL EXT COMMAND...
#
# runs COMMAND (its argument @OUT@ stands for the file written, named *.EXT) over old files in a
# folder of its own below $work and calls say_fail for each check that does not hold:
# - a file readable by its user alone (0600) stays so, and one the superuser rewrites for another
#   user stays that user's, with its group and mode;
# - a file its user may not write (its own 0444 file) is refused as writing it in place is: exit
#   1, "Permission denied", the file as it was, no new file left (as another user when the
#   superuser runs the checks, who may write any file: that user reads the command's input
#   files too, which therefore lie below $work, not in the source tree);
# - a link under the name is replaced by a file of the link's mode as the file it leads to had it,
#   and that file stays as it was;
# - a name of the longest the file system takes (255 bytes) is written, and written again.

rewrite_as=()  # a prefix that runs the command as another user

# rewrite_run OUT COMMAND...: COMMAND with @OUT@ replaced; its exit code, stderr in $rw/err.
rewrite_run() {
  local out=$1; shift
  local args=() a
  for a in "$@"; do args+=("${a//@OUT@/$out}"); done
  "${rewrite_as[@]}" "${args[@]}" >/dev/null 2>"$rw/err"
}

rewrite_left() {  # the new files a write left in the folder
  find "$rw" -maxdepth 1 -name '*.tmp-*' | tr '\n' ' '
}

check_rewrites() {
  local label=$1 ext=$2; shift 2
  rw="$work/rewrite-$label"
  mkdir -p "$rw"
  chmod 0755 "$work"
  chmod 1777 "$rw"
  local mode owner rc

  # A private file stays private.
  printf 'the old file' >"$rw/private.$ext"
  chmod 0600 "$rw/private.$ext"
  rewrite_run "$rw/private.$ext" "$@" || say_fail "$label over a 0600 file: rc=$?: $(cat "$rw/err")"
  mode=$(stat -c %a "$rw/private.$ext")
  [ "$mode" = 600 ] || say_fail "$label over a 0600 file: the new file has mode $mode"
  printf 'the old file' | cmp -s - "$rw/private.$ext" && say_fail "$label over a 0600 file: not written"

  # The superuser rewriting another user's file leaves it that user's.
  if [ "$(id -u)" = 0 ]; then
    printf 'the old file' >"$rw/theirs.$ext"
    chown 65534:65534 "$rw/theirs.$ext"
    chmod 0640 "$rw/theirs.$ext"
    rewrite_run "$rw/theirs.$ext" "$@" || say_fail "$label over another user's file: rc=$?: $(cat "$rw/err")"
    owner=$(stat -c '%u:%g %a' "$rw/theirs.$ext")
    [ "$owner" = "65534:65534 640" ] || say_fail "$label over another user's 0640 file: the new file is $owner"
  fi

  # A file its user may not write is refused.
  printf 'the old file' >"$rw/readonly.$ext"
  chmod 0444 "$rw/readonly.$ext"
  # (the superuser may write any file: another user's run shows it)
  if [ "$(id -u)" = 0 ]; then
    chown 65534:65534 "$rw/readonly.$ext"
    rewrite_as=(setpriv --reuid 65534 --regid 65534 --clear-groups --)
  fi
  rewrite_run "$rw/readonly.$ext" "$@"
  rc=$?
  rewrite_as=()
  [ "$rc" = 1 ] || say_fail "$label over its user's 0444 file: exit $rc, want 1"
  grep -F "readonly.$ext" "$rw/err" | grep -q "Permission denied" || say_fail "$label over its user's 0444 file: not said why: $(cat "$rw/err")"
  printf 'the old file' | cmp -s - "$rw/readonly.$ext" || say_fail "$label over its user's 0444 file: it was replaced"
  [ -z "$(rewrite_left)" ] || say_fail "$label over its user's 0444 file: left $(rewrite_left)"

  # A link under the name becomes a file; the file it led to stays.
  printf 'the linked file' >"$rw/real.$ext"
  chmod 0600 "$rw/real.$ext"
  ln -sf "real.$ext" "$rw/link.$ext"
  rewrite_run "$rw/link.$ext" "$@" || say_fail "$label over a link: rc=$?: $(cat "$rw/err")"
  [ -f "$rw/link.$ext" ] && [ ! -L "$rw/link.$ext" ] || say_fail "$label over a link: the link is not replaced by a file"
  [ "$(cat "$rw/real.$ext")" = "the linked file" ] || say_fail "$label over a link: the file it leads to was written"
  mode=$(stat -c %a "$rw/link.$ext")
  [ "$mode" = 600 ] || say_fail "$label over a link to a 0600 file: the new file has mode $mode"

  # The longest name the file system takes, written and written again.
  local long
  long=$(printf 'n%.0s' $(seq 1 $((254 - ${#ext}))))
  rewrite_run "$rw/$long.$ext" "$@" || say_fail "$label to a name of 255 bytes: rc=$?: $(cat "$rw/err")"
  rewrite_run "$rw/$long.$ext" "$@" || say_fail "$label over a name of 255 bytes: rc=$?: $(cat "$rw/err")"
  [ -s "$rw/$long.$ext" ] || say_fail "$label to a name of 255 bytes: no file"
  [ -z "$(rewrite_left)" ] || say_fail "$label: left $(rewrite_left)"
}
