# Bash completion for quarn-play and quarn-info: options, their values and
# song files. Installed once under each tool's name.

_quarn_songs() {
    _filedir '@(mid|midi|kar|mi0|rmi|MID|MIDI|KAR|MI0|RMI)'
}

_quarn_play() {
    local cur prev words cword split
    _init_completion -s || return
    case $prev in
    --device)
        local devices
        devices=$("$1" --list-devices 2>/dev/null | awk '/^ *[0-9]+[:.) ]/ {print $1}' | tr -d ':.)')
        COMPREPLY=($(compgen -W "$devices" -- "$cur"))
        return
        ;;
    --soundfont)
        _filedir '@(sf2|sf3|SF2|SF3)'
        return
        ;;
    --record)
        _filedir '@(mid|MID)'
        return
        ;;
    --render)
        _filedir '@(wav|flac|ogg|oga|WAV|FLAC|OGG|OGA)'
        return
        ;;
    --format)
        COMPREPLY=($(compgen -W 'wav flac ogg' -- "$cur"))
        return
        ;;
    --reverb | --chorus)
        COMPREPLY=($(compgen -W 'on off' -- "$cur"))
        return
        ;;
    --midi-api)
        COMPREPLY=($(compgen -W 'alsa jack none' -- "$cur"))
        return
        ;;
    --gain | --delay | --tempo | --start-beat | --max-seconds | --reverb-room | --reverb-level | \
        --chorus-level | --polyphony | --track)
        return
        ;;
    esac
    $split && return
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--device --list-devices --soundfont --gain --reverb
            --reverb-room --reverb-level --chorus --chorus-level --polyphony --midi-api
            --record --loop-song --loop-list --delay --clock --transport --tempo
            --start-beat --max-seconds --yes --virtual --render --format --track --quiet
            --progress --dump-sent --help --version' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    _quarn_songs
}

_quarn_info() {
    local cur prev words cword
    _init_completion || return
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--yes --summary --lyrics --lrc --help' -- "$cur"))
        return
    fi
    _quarn_songs
}

complete -F _quarn_play quarn-play
complete -F _quarn_info quarn-info
