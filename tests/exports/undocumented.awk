# Prints "file:line: name" for every tolvo_ declaration of a C header that has no comment of
# its own. A declaration is documented by a comment that ends on the line above it, by a
# trailing comment on one of its lines, or by a comment heading the run of declarations it
# belongs to (no blank line or other code between them).
FNR == 1 { incomment = 0; prev = "other"; run = 0; cont = 0 }
{
  line = $0
  if (incomment) {
    if (index(line, "*/")) { incomment = 0; prev = "comment" }
    next
  }
  sub(/^[ \t]+/, "", line)
  if (line ~ /^\/\*/) {
    if (index(line, "*/")) prev = "comment"; else incomment = 1
    next
  }
  if (line ~ /^\/\//) { prev = "comment"; next }
  if (line == "") { prev = "blank"; run = 0; next }
  trailing = (line ~ /(\/\*|\/\/)/)
  code = line
  sub(/[ \t]*(\/\*|\/\/).*$/, "", code)
  if (cont) {  # a further line of a declaration
    if (trailing) documented = 1
    if (code ~ /;$/) { cont = 0; if (!documented) print FILENAME ":" start ": " name }
    prev = "decl"
    next
  }
  if (line ~ /^(#|}|extern "C")/ || code !~ /(^|[^A-Za-z0-9_])tolvo_[^ \t(),;*]+[ \t]*(\(|;|$)/) {
    prev = "other"; run = 0; next
  }
  run = (prev == "comment") || (prev == "decl" && run)
  documented = run || trailing
  match(code, /(^|[^A-Za-z0-9_])tolvo_[^ \t(),;*]+/)
  name = substr(code, RSTART, RLENGTH)
  sub(/^[^t]*/, "", name)
  start = FNR
  prev = "decl"
  if (code ~ /;$/) { if (!documented) print FILENAME ":" start ": " name }
  else cont = 1
}
