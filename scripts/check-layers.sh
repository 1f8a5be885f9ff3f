#!/bin/sh
# Checks that every source file includes headers of its own layer or of the
# layers below it only, and that no two folders include each other both
# ways. Layers, bottom to top (as the top CMakeLists.txt says):
#   common < platform/<library> < records < formula < market
#   < catalog, sector, userdata, clients < strategy < demo
# Usage: scripts/check-layers.sh [source-root]. Prints each offence; exits 1
# when there is one. tests/, bench/ and fuzz/ sit above every layer and are
# not checked.
set -eu
ROOT="${1:-$(dirname "$0")/..}"
cd "$ROOT"

PLATFORMS=$(for d in platform/*/; do [ -d "$d" ] && basename "$d"; done | tr '\n' ' ')

# Layer of a folder name as includes spell it ("formula", "basekit", ...);
# empty when the name is none of ours (an outside library's header).
layer_of() {
    case "$1" in
        common) echo 0 ;;
        records) echo 2 ;;
        formula) echo 3 ;;
        market) echo 4 ;;
        catalog | sector | userdata | clients) echo 5 ;;
        strategy) echo 6 ;;
        demo) echo 7 ;;
        *)
            for p in $PLATFORMS; do
                if [ "$p" = "$1" ]; then echo 1; return; fi
            done
            ;;
    esac
}

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
status=0

for top in common platform records formula market catalog sector userdata clients strategy demo; do
    [ -d "$top" ] || continue
    find "$top" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) | sort |
    while read -r file; do
        if [ "$top" = platform ]; then
            from=$(echo "$file" | cut -d/ -f2)
        else
            from=$top
        fi
        from_layer=$(layer_of "$from")
        sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([A-Za-z0-9_]*\)\/[^"]*".*/\1/p' "$file" | sort -u |
        while read -r to; do
            [ "$to" = "$from" ] && continue
            to_layer=$(layer_of "$to")
            [ -n "$to_layer" ] || continue
            echo "$from $to $file" >>"$edges"
            if [ "$to_layer" -gt "$from_layer" ]; then
                echo "upward include: $file ($from, layer $from_layer) includes $to/ (layer $to_layer)"
                echo x >>"$edges.bad"
            fi
        done
    done
done

if [ -f "$edges.bad" ]; then
    status=1
    rm -f "$edges.bad"
fi

# Two folders that include each other.
pairs=$(awk '{ print $1, $2 }' "$edges" | sort -u)
echo "$pairs" | while read -r a b; do
    [ -n "$a" ] || continue
    if echo "$pairs" | grep -qx "$b $a"; then
        # report each pair once
        if [ "$a" \< "$b" ]; then
            fa=$(awk -v a="$a" -v b="$b" '$1 == a && $2 == b { print $3; exit }' "$edges")
            fb=$(awk -v a="$b" -v b="$a" '$1 == a && $2 == b { print $3; exit }' "$edges")
            echo "include cycle: $a/ and $b/ include each other ($fa, $fb)"
        fi
        echo x
    fi
done >"$edges.cycle"
if grep -q '^include cycle' "$edges.cycle"; then
    grep '^include cycle' "$edges.cycle"
    status=1
fi
rm -f "$edges.cycle"

if [ "$status" -eq 0 ]; then
    echo "layers: ok"
fi
exit $status
