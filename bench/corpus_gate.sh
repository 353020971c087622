#!/bin/sh
# The picture encoder's gate on the corpus: two tables of sorvel-encode-quality --corpus, the
# starting point's and the encoder's, made on the same clips, compared clip by clip and half by
# half. Gate: plain PSNR per clip not below the starting point's by more than 0.1 dB, its mean not
# by more than 0.05; dithered by 0.3 and 0.1; isolated specks where the source is smooth at most 1
# a frame above the starting point's, plain and dithered. Targets: flicker on still pixels at
# most 1.3 x the naive encoder's on a moving clip (less than 90 % still, and the gradients), at
# most 3 x on fast action (less than 20 % still), plain and dithered. Prints a line per clip and
# per half, each miss with its reason; exit status 1 when anything missed.
# Usage: corpus_gate.sh BEFORE-TABLE AFTER-TABLE
set -eu
[ $# -eq 2 ] || { echo "usage: corpus_gate.sh BEFORE-TABLE AFTER-TABLE" >&2; exit 2; }
awk '
  # The per-clip lines follow a header whose first fields are "half kind clip"; columns by name.
  $1 == "half" && $2 == "kind" { for (i = 1; i <= NF; ++i) col[$i] = i; next }
  !(("enc") in col) || NF < col["fps"] || ($1 != "tuning" && $1 != "validation") { next }
  {
    key = $1 " " $3
    if (FILENAME == ARGV[1]) {
      b_enc[key] = $col["enc"]; b_dith[key] = $col["dith"]
      b_smE[key] = $col["smE"]; b_smD[key] = $col["smD"]
      b_xE[key] = $col["xE"]; b_xD[key] = $col["xD"]
      next
    }
    if (!(key in b_enc)) { print "not in the first table: " key; ++missed; next }
    n[$1]++; order[++clips] = key; half[key] = $1; kind[key] = $2
    still[key] = $col["still"] + 0; enc[key] = $col["enc"]; dith[key] = $col["dith"]
    gap[key] = $col["gap"]; smE[key] = $col["smE"]; smD[key] = $col["smD"]
    xE[key] = $col["xE"]; xD[key] = $col["xD"]
  }
  function note(key, why) { reason[key] = reason[key] " " why; ++missed; ++half_missed[half[key]] }
  END {
    printf "%-10s %-14s %5s | %13s %13s %5s | %11s %11s | %11s %11s  %s\n", "half", "clip",
      "still", "PSNR", "dithered", "gap", "flicker xE", "xD", "specks smE", "smD", "verdict"
    for (c = 1; c <= clips; ++c) {
      k = order[c]; h = half[k]
      se[h] += enc[k]; sbe[h] += b_enc[k]; sd[h] += dith[k]; sbd[h] += b_dith[k]; sg[h] += gap[k]
      if (enc[k] < b_enc[k] - 0.1) note(k, "PSNR")
      if (dith[k] < b_dith[k] - 0.3) note(k, "dithered-PSNR")
      if (smE[k] > b_smE[k] + 1) note(k, "specks")
      if (smD[k] > b_smD[k] + 1) note(k, "dithered-specks")
      moving = still[k] < 90 || kind[k] == "gradient"
      limit = still[k] < 20 ? 3 : 1.3
      if (moving && xE[k] > limit) note(k, "flicker>" limit "x")
      if (moving && xD[k] > limit) note(k, "dithered-flicker>" limit "x")
      printf "%-10s %-14s %4d%% | %5.2f->%6.2f %5.2f->%6.2f %5.2f | %4s->%5s %4s->%5s | %4.1f->%5.1f %5.1f->%6.1f  %s\n",
        h, substr(k, length(h) + 2), still[k], b_enc[k], enc[k], b_dith[k], dith[k], gap[k],
        b_xE[k], xE[k], b_xD[k], xD[k], b_smE[k], smE[k], b_smD[k], smD[k],
        reason[k] == "" ? "ok" : "MISSED:" reason[k]
    }
    print ""
    printf "%-10s %5s %15s %15s %8s  %s\n", "half", "clips", "mean PSNR", "mean dithered", "gap", "verdict"
    for (h in n) {
      why = ""
      if (se[h] / n[h] < sbe[h] / n[h] - 0.05) { why = why " mean-PSNR"; ++missed }
      if (sd[h] / n[h] < sbd[h] / n[h] - 0.1) { why = why " mean-dithered-PSNR"; ++missed }
      printf "%-10s %5d %6.2f->%6.2f  %6.2f->%6.2f %8.2f  %s%s\n", h, n[h], sbe[h] / n[h],
        se[h] / n[h], sbd[h] / n[h], sd[h] / n[h], sg[h] / n[h],
        why == "" ? "mean ok" : "MISSED:" why,
        half_missed[h] ? ", " half_missed[h] " misses in its clips" : ""
    }
    exit missed ? 1 : 0
  }' "$1" "$2"
