# Landing error against target for each seeker, and bytes read per seek,
# from bench_counts' <prefix>-seek.csv.
#   gnuplot -e "prefix='out/q3-5min'; output='out/seek-q3-5min.png'" bench/seek_plot.gp
set terminal pngcairo size 1000,800 font ",10"
set output output
csv = prefix . "-seek.csv"
name = system("basename " . prefix)
set datafile separator "\t"
set datafile commentschars "#"
set multiplot layout 2,1 title "Seeking to 50 fixed targets in " . name . ".ogg"
set key outside right
set grid
set xlabel "target (s)"
set ylabel "landing error (s)"
plot csv using 1:4 with points pt 7 ps 0.9 title "plug-in SeekTime", \
     csv using 1:6 with points pt 5 ps 0.6 title "ov\\_time\\_seek\\_page", \
     csv using 1:8 with points pt 9 ps 0.6 title "ov\\_time\\_seek", \
     csv using 1:10 with points pt 13 ps 0.6 title "av\\_seek\\_frame"
set ylabel "bytes read per seek"
set logscale y
plot csv using 1:5 with points pt 7 ps 0.9 title "plug-in SeekTime", \
     csv using 1:7 with points pt 5 ps 0.6 title "ov\\_time\\_seek\\_page", \
     csv using 1:9 with points pt 9 ps 0.6 title "ov\\_time\\_seek", \
     csv using 1:11 with points pt 13 ps 0.6 title "av\\_seek\\_frame", \
     csv using 1:3 with points pt 1 ps 0.6 lc rgb "black" title "floor (oracle index)"
unset multiplot
