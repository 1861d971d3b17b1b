# Sourced by the whole-program checks of kestool's writers (pictures, containers, projects): what a
# file written over another keeps and what is not written over.
#
#   check_rewrites LABEL EXT COMMAND...
#
# runs COMMAND (its argument @OUT@ stands for the file written, named *.EXT) over old files in a
# folder of its own below $work and calls say_fail for each check that does not hold:
# - a file readable by its user alone (0600) stays so, and one the superuser rewrites for another
#   user stays that user's, with its group and mode; the superuser's file of group 65534 keeps its
#   access ACL (user 1234 may read it, its group may not), owner and group;
# - a user's own file of a group it is not in (nobody's of group 0, when the superuser runs the
#   checks) gets the user's group, and for it no right that others lack and no set-group-ID bit;
# - a file written where none stood is what `touch` makes there (in a folder whose default ACL
#   lets user 65534 write new files: mode 0664, mask rw-), and user 65534 may write it;
# - a file whose ACL the writer cannot give (it runs in a user namespace, as in a container, where
#   the ACL's user 1234 has no id) is refused with the system's reason, the file as it was, no new
#   file left (where the system lets the checks make a user namespace);
# - a file its user may not write (its own 0444 file) is refused as writing it in place is: exit
#   1, "Permission denied", the file as it was, no new file left (as another user when the
#   superuser runs the checks, who may write any file: that user reads the command's input
#   files too, which therefore lie below $work, not in the source tree);
# - a link under the name is replaced by a file of the link's mode as the file it leads to had it,
#   and that file stays as it was;
# - a user's own set-user-ID and set-group-ID file (06755) keeps both bits (as another user when
#   the superuser runs the checks, whose writes take no bit away);
# - a name of the longest the file system takes (255 bytes) is written, and written again.
#
#   check_private_while_paused LABEL EXT COMMAND...
#
# runs COMMAND under gdb over a file readable by its user alone (as the superuser: the superuser's
# of group 65534, which an access ACL lets user 1234 read too, not its group) in a folder others
# may read, with the umask 002, and stops it at each change of owner, ACL or mode (fchown,
# fsetxattr, fremovexattr, fchmod) until it ends: at each stop another user (65534 of group 65534)
# opens no file in the folder, neither for reading nor for writing (when the checks do not run as
# the superuser: no file there has a bit for its group or others). A link made of the
# target fails there (gdb makes its folder argument a bad descriptor, where it knows the
# processor's registers), so that a backup the command keeps is a copy, made and given its owner,
# ACL and mode while stopped too. Costs a run under gdb: one user of these checks calls it.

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

# rewrite_rights FILE: who may do what with it: its owner and group, mode and access ACL
# ("0:65534 640 user::rw- user:1234:r-- group::--- mask::r-- other::---").
rewrite_rights() {
  printf '%s %s' "$(stat -c '%u:%g %a' -- "$1")" "$(getfacl -cnE -- "$1" 2>/dev/null | tr '\n' ' ')"
}
rewrite_readers=u::rw-,u:1234:r--,g::---,m::r--,o::---  # ls shows 0640: user 1234 may read, the group not

check_rewrites() {
  local label=$1 ext=$2; shift 2
  rw="$work/rewrite-$label"
  mkdir -p "$rw"
  chmod 0755 "$work"
  chmod 1777 "$rw"
  local mode owner rc was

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

    # The superuser's file that user 1234 may read through its ACL, its group 65534 not: so it stays.
    printf 'the old file' >"$rw/acl.$ext"
    chown 0:65534 "$rw/acl.$ext"
    setfacl --set "$rewrite_readers" "$rw/acl.$ext"
    was=$(rewrite_rights "$rw/acl.$ext")
    rewrite_run "$rw/acl.$ext" "$@" || say_fail "$label over a file with an ACL: rc=$?: $(cat "$rw/err")"
    [ "$(rewrite_rights "$rw/acl.$ext")" = "$was" ] ||
      say_fail "$label over a file with an ACL: the new file is $(rewrite_rights "$rw/acl.$ext"), was $was"

    # A user's own file of a group it is not in: its group is its user's now, with no right others lack.
    printf 'the old file' >"$rw/mine.$ext"
    chown 65534:0 "$rw/mine.$ext"
    chmod 02640 "$rw/mine.$ext"
    rewrite_as=(setpriv --reuid 65534 --regid 65534 --clear-groups --)
    rewrite_run "$rw/mine.$ext" "$@" || say_fail "$label over its user's file of group 0: rc=$?: $(cat "$rw/err")"
    rewrite_as=()
    owner=$(stat -c '%u:%g %a' "$rw/mine.$ext")
    [ "$owner" = "65534:65534 600" ] || say_fail "$label over its user's 02640 file of group 0: the new file is $owner"
  fi

  # Where none stood: what touch makes there, as the folder's default ACL says, which user 65534 may write.
  mkdir -p "$rw/shared"
  setfacl -d -m u:65534:rw- "$rw/shared"
  touch "$rw/shared/touched"
  rewrite_run "$rw/shared/new.$ext" "$@" || say_fail "$label in a shared folder: rc=$?: $(cat "$rw/err")"
  mode=$(rewrite_rights "$rw/shared/new.$ext")
  was=$(rewrite_rights "$rw/shared/touched")
  [ "$mode" = "$was" ] || say_fail "$label in a shared folder: the new file is $mode, touch makes $was"
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid 65534 --regid 65534 --clear-groups -- sh -c 'exec 3>>"$1"' _ "$rw/shared/new.$ext" 2>/dev/null ||
      say_fail "$label in a shared folder: user 65534 may not write the new file ($mode)"
  fi

  # An ACL it cannot give refuses the write: user 1234 has no id in the writer's user namespace.
  if unshare -U -r true 2>/dev/null; then
    printf 'the old file' >"$rw/unmapped.$ext"
    setfacl --set "$rewrite_readers" "$rw/unmapped.$ext"
    was=$(rewrite_rights "$rw/unmapped.$ext")
    rewrite_as=(unshare -U -r --)
    rewrite_run "$rw/unmapped.$ext" "$@"
    rc=$?
    rewrite_as=()
    [ "$rc" = 1 ] || say_fail "$label over an ACL it cannot give: exit $rc, want 1"
    grep -F "unmapped.$ext" "$rw/err" | grep -q "Invalid argument" ||
      say_fail "$label over an ACL it cannot give: not said why: $(cat "$rw/err")"
    printf 'the old file' | cmp -s - "$rw/unmapped.$ext" || say_fail "$label over an ACL it cannot give: it was replaced"
    [ "$(rewrite_rights "$rw/unmapped.$ext")" = "$was" ] ||
      say_fail "$label over an ACL it cannot give: it is $(rewrite_rights "$rw/unmapped.$ext"), was $was"
    [ -z "$(rewrite_left)" ] || say_fail "$label over an ACL it cannot give: left $(rewrite_left)"
  else
    echo "$label: no user namespace can be made here: an ACL it cannot give is not tried"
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

  # A user's own set-ID file keeps its bits: its mode is given after the last write.
  printf 'the old file' >"$rw/setid.$ext"
  if [ "$(id -u)" = 0 ]; then
    chown 65534:65534 "$rw/setid.$ext"
    rewrite_as=(setpriv --reuid 65534 --regid 65534 --clear-groups --)
  fi
  chmod 06755 "$rw/setid.$ext"  # after the change of owner, which takes the bits away
  rewrite_run "$rw/setid.$ext" "$@" || say_fail "$label over its user's 06755 file: rc=$?: $(cat "$rw/err")"
  rewrite_as=()
  mode=$(stat -c %a "$rw/setid.$ext")
  [ "$mode" = 6755 ] || say_fail "$label over its user's 06755 file: the new file has mode $mode"
  printf 'the old file' | cmp -s - "$rw/setid.$ext" && say_fail "$label over its user's 06755 file: not written"

  # The longest name the file system takes, written and written again.
  local long
  long=$(printf 'n%.0s' $(seq 1 $((254 - ${#ext}))))
  rewrite_run "$rw/$long.$ext" "$@" || say_fail "$label to a name of 255 bytes: rc=$?: $(cat "$rw/err")"
  rewrite_run "$rw/$long.$ext" "$@" || say_fail "$label over a name of 255 bytes: rc=$?: $(cat "$rw/err")"
  [ -s "$rw/$long.$ext" ] || say_fail "$label to a name of 255 bytes: no file"
  [ -z "$(rewrite_left)" ] || say_fail "$label: left $(rewrite_left)"
}

check_private_while_paused() {
  local label=$1 ext=$2; shift 2
  local dir="$work/paused-$label" target args=() a
  target="$dir/secret.$ext"
  for a in "$@"; do args+=("${a//@OUT@/$target}"); done
  mkdir -p "$dir"
  chmod 0755 "$work" "$dir"
  printf 'the old file' >"$target"
  chmod 0600 "$target"
  if [ "$(id -u)" = 0 ]; then
    chown 0:65534 "$target"
    setfacl --set "$rewrite_readers" "$target"
  fi
  local was inode
  was=$(rewrite_rights "$target")
  inode=$(stat -c %i "$target")
  # At each stop: what is in the folder (stops.txt) and each file another user opened (opened.txt).
  # The folder comes through the environment, so that no path stands in the shell's text.
  cat >"$dir.probe.sh" <<'PROBE'
echo "$1: $(ls -A "$KES_PAUSED_DIR" | tr '\n' ' ')" >>"$KES_PAUSED_DIR.stops.txt"
for f in "$KES_PAUSED_DIR"/* "$KES_PAUSED_DIR"/.[!.]*; do
  [ -f "$f" ] || continue
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid 65534 --regid 65534 --clear-groups -- sh -c 'exec 3<"$1"' _ "$f" 2>/dev/null &&
      echo "$1: read $f" >>"$KES_PAUSED_DIR.opened.txt"
    setpriv --reuid 65534 --regid 65534 --clear-groups -- sh -c 'exec 3>>"$1"' _ "$f" 2>/dev/null &&
      echo "$1: write $f" >>"$KES_PAUSED_DIR.opened.txt"
  else
    case $(stat -c %a "$f") in *00) ;; *) echo "$1: mode $(stat -c %a "$f") $f" >>"$KES_PAUSED_DIR.opened.txt" ;; esac
  fi
done
PROBE
  : >"$dir.stops.txt"
  : >"$dir.opened.txt"
  local badlink=
  case $(uname -m) in
    x86_64) badlink='set $rdi = -1' ;;
    aarch64) badlink='set $x0 = -1' ;;
  esac
  {
    echo 'set breakpoint pending on'
    echo 'handle all nostop noprint pass'
    for a in fchown fsetxattr fremovexattr fchmod; do
      printf 'break %s\ncommands\nsilent\nshell sh "$KES_PAUSED_DIR.probe.sh" %s\ncontinue\nend\n' "$a" "$a"
    done
    [ -n "$badlink" ] && printf 'break linkat\ncommands\nsilent\n%s\ncontinue\nend\n' "$badlink"
    echo run
  } >"$dir.gdb"
  (umask 002; KES_PAUSED_DIR=$dir ASAN_OPTIONS=detect_leaks=0 gdb -q -batch -nx -x "$dir.gdb" --args "${args[@]}" >"$dir.gdb.txt" 2>&1)
  grep -q "exited normally" "$dir.gdb.txt" || say_fail "$label paused: the command did not end well: $(tail -n 3 "$dir.gdb.txt")"
  printf 'the old file' | cmp -s - "$target" && say_fail "$label paused: not written"
  [ "$(rewrite_rights "$target")" = "$was" ] || say_fail "$label paused: the new file is $(rewrite_rights "$target"), was $was"
  grep -q "^fchmod: .*secret\.$ext\.tmp-" "$dir.stops.txt" || say_fail "$label paused: never stopped while the new file stood there: $(cat "$dir.stops.txt")"
  [ -s "$dir.opened.txt" ] && say_fail "$label paused: another user opened $(tr '\n' ';' <"$dir.opened.txt")"
  # The backup, a copy where the link failed: the old file, with its owner and mode.
  if [ -n "$badlink" ] && [ -e "$target.bak" ]; then
    [ "$(stat -c %i "$target.bak")" != "$inode" ] || say_fail "$label paused: the backup is no copy"
    grep -q "^fchmod: .*secret\.$ext\.bak\.tmp-" "$dir.stops.txt" || say_fail "$label paused: never stopped while the backup's copy stood there: $(cat "$dir.stops.txt")"
    printf 'the old file' | cmp -s - "$target.bak" || say_fail "$label paused: the backup is not the old file"
    [ "$(rewrite_rights "$target.bak")" = "$was" ] || say_fail "$label paused: the backup is $(rewrite_rights "$target.bak"), was $was"
  fi
}
