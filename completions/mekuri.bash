# bash completion for mekuri: switches, long options and their values, and
# file names for the schedule. Every list is read into COMPREPLY line by
# line, never split or globbed by the shell: a file name with a space, a
# quote or a leading '-' comes back whole, and "-?" stays "-?".
_mekuri_reply() {  # the lines of a command's output, as the replies
  COMPREPLY=()
  local reply
  while IFS= read -r reply; do COMPREPLY+=("$reply"); done < <("$@")
}

# A word as typed, its quotes and backslashes taken off: what it names.
_mekuri_dequote() {
  local w=$1
  case $w in
    \'*) w=${w#\'}; w=${w%\'} ;;
    \"*) w=${w#\"}; w=${w%\"} ;;
    *)
      w=${w//\\\\/$'\x01'}
      w=${w//\\/}
      w=${w//$'\x01'/\\}
      ;;
  esac
  printf '%s' "$w"
}

# Folders and .ics files: what a calendar can be.
_mekuri_calendars() {
  compgen -d -- "$1"
  compgen -f -X '!*.ics' -- "$1"
}

_mekuri() {
  # The word up to the cursor, '=' and all: bash may have split it there.
  local line=${COMP_LINE:0:COMP_POINT}
  local word=${line##*[[:space:]]}
  local values
  case $word in
    --holidays=*) values="current fixed" ;;
    --color=*) values="auto always never" ;;
    --at=* | --place=*) COMPREPLY=(); return ;;
    --export=*) values="ics" ;;
    --calendar=*)
      # An .ics file or a folder, after the '=' as bash split it or not.
      local path=${word#--calendar=} prefix=
      [[ $COMP_WORDBREAKS != *=* ]] && prefix=--calendar=
      compopt -o filenames 2>/dev/null
      _mekuri_reply _mekuri_calendars "$(_mekuri_dequote "$path")"
      COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
      return
      ;;
    -*)
      _mekuri_reply compgen -W "-c -j -k -m -n -t -y -? --check --next --json --edit
        --color= --holidays= --at= --almanac --place= --calendar= --export= --notify --help
        --version" -- "$word"
      [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
      return
      ;;
    *)
      # bash's own word, which keeps an escaped space; readline quotes the
      # names it gets back.
      compopt -o filenames 2>/dev/null
      local typed
      typed=$(_mekuri_dequote "${COMP_WORDS[COMP_CWORD]}")
      _mekuri_reply compgen -f -- "$typed"
      return
      ;;
  esac
  _mekuri_reply compgen -W "$values" -- "${word#*=}"
  # Where '=' does not break words, the whole option is the word to replace.
  if [[ $COMP_WORDBREAKS != *=* ]]; then
    COMPREPLY=("${COMPREPLY[@]/#/${word%%=*}=}")
  fi
}
complete -F _mekuri mekuri
