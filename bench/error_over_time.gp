# gnuplot -e "data='FILE'; out='PNG'; what='TITLE'" bench/error_over_time.gp
# Each sequence's mean joint error frame by frame (tracker-corpus-accuracy --over-time FILE, with
# --only choosing the sequences): an error that grows with time climbs to the right.
set terminal pngcairo size 1100,520 font "sans,10" noenhanced
set output out
stats data using 1 nooutput
set title what
set xlabel "frame (30 per second)"
set ylabel "mean error over the 15 joints (mm)"
set yrange [0:*]
set grid ytics
set key outside right top vertical
plot for [i=0:STATS_blocks-1] data index i using 1:2 with lines lw 1.5 title columnheader(1)
