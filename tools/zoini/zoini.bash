# Bash completion for zoini: its commands, each command's options, and the
# section and key names of the file named on the line (read with zoini
# itself). Installed as share/bash-completion/completions/zoini.

# The options of a command, as its --help lists them.
_zoini_options() {
    local reading="--dos-names --ini-grammar --help"
    local writing="$reading --verbose --in-place --canonical --crlf"
    case $1 in
    get | list) echo "$reading --format=" ;;
    sections) echo "$reading" ;;
    set | del) echo "$writing --existing --existing=" ;;
    batch) echo "$writing --dry-run" ;;
    merge) echo "$writing --existing --existing= --dry-run" ;;
    esac
}

# A word as the shell will pass it, for the simple quoting one types.
_zoini_unquote() {
    local w=$1
    case $w in
    \'*) w=${w#\'} w=${w%\'} ;;
    \"*) w=${w#\"} w=${w%\"} ;;
    *) w=${w//\\/} ;;
    esac
    [[ $w == "~/"* ]] && w=$HOME/${w#"~/"}
    printf '%s' "$w"
}

# Adds the lines of standard input that begin with $1, in any letter case
# (as zoini matches names), to COMPREPLY, quoted for the shell.
_zoini_reply() {
    local line
    while IFS= read -r line; do
        [[ -n $line && ${line,,} == "${1,,}"* ]] && COMPREPLY+=("$(printf '%q' "$line")")
    done
}

_zoini() {
    COMPREPLY=()
    local word=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local before=${COMP_WORDS[COMP_CWORD - 2]:-}
    # "--format=js" comes as "--format" "=" "js", and the "=" alone when
    # nothing follows it yet.
    local option="" value=""
    if [[ $word == = ]]; then
        option=$prev
    elif [[ $prev == = ]]; then
        option=$before value=$word
    elif [[ $prev == --format ]]; then
        option=$prev value=$word
    fi
    case $option in
    --format) COMPREPLY=($(compgen -W "lines sh json" -- "$value")); return ;;
    --existing) COMPREPLY=($(compgen -W "file section key" -- "$value")); return ;;
    esac

    # The command and the positional words before this one.
    local cmd="" i w options=1
    local -a pos=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        w=${COMP_WORDS[i]}
        if [[ -z $cmd ]]; then
            cmd=$w
        elif [[ $w == = || ${COMP_WORDS[i + 1]:-} == = || ${COMP_WORDS[i - 1]} == = ]]; then
            continue
        elif ((options)) && [[ $w == -- ]]; then
            options=0
        elif ((options)) && [[ $w == -?* ]]; then
            [[ $w == --format ]] && ((i++))
        else
            pos+=("$(_zoini_unquote "$w")")
        fi
    done

    if [[ -z $cmd ]]; then
        COMPREPLY=($(compgen -W "get sections list set del batch merge help --help --version" -- "$word"))
        return
    fi
    if [[ $cmd == help ]]; then
        ((${#pos[@]} == 0)) && COMPREPLY=($(compgen -W "get sections list set del batch merge" -- "$word"))
        return
    fi
    if ((options)) && [[ $word == -* ]]; then
        COMPREPLY=($(compgen -W "$(_zoini_options "$cmd")" -- "$word"))
        [[ ${COMPREPLY[*]} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi

    local typed
    typed=$(_zoini_unquote "$word")
    case ${#pos[@]} in
    0) COMPREPLY=($(compgen -f -- "$word")) && compopt -o filenames 2>/dev/null ;;
    1)
        case $cmd in
        get | set | del | merge)
            _zoini_reply "$typed" < <(zoini sections -- "${pos[0]}" 2>/dev/null)
            ;;
        esac
        ;;
    2)
        case $cmd in
        get | set | del)
            _zoini_reply "$typed" < <(zoini get -- "${pos[0]}" "${pos[1]}" 2>/dev/null | sed 's/=.*//')
            ;;
        esac
        ;;
    esac
}

complete -F _zoini zoini
