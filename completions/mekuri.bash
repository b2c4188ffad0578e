# bash completion for mekuri: switches, long options and their values, and
# file names for the schedule.
_mekuri() {
  # The word up to the cursor, '=' and all: bash may have split it there.
  local line=${COMP_LINE:0:COMP_POINT}
  local word=${line##*[[:space:]]}
  local values
  case $word in
    --holidays=*) values="current fixed" ;;
    --color=*) values="auto always never" ;;
    --at=*) COMPREPLY=(); return ;;
    --export=*) values="ics" ;;
    --calendar=*)
      # An .ics file or a folder, after the '=' as bash split it or not.
      local path=${word#--calendar=} prefix=
      [[ $COMP_WORDBREAKS != *=* ]] && prefix=--calendar=
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$path") $(compgen -f -X '!*.ics' -- "$path"))
      COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
      return
      ;;
    -*)
      COMPREPLY=($(compgen -W "-c -j -k -m -n -t -y -? --check --next --json --edit
        --color= --holidays= --at= --calendar= --export= --help --version" -- "$word"))
      [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
      return
      ;;
    *)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$word"))
      return
      ;;
  esac
  COMPREPLY=($(compgen -W "$values" -- "${word#*=}"))
  # Where '=' does not break words, the whole option is the word to replace.
  if [[ $COMP_WORDBREAKS != *=* ]]; then
    COMPREPLY=("${COMPREPLY[@]/#/${word%%=*}=}")
  fi
}
complete -F _mekuri mekuri
