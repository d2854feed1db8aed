# Trajectory plot for docs/smoothing.png: gnuplot -e "data='FILE'; out='PNG'" smoothing.gp
set terminal pngcairo size 1100,560 font "DejaVu Sans,11"
set output out
set title "One joint at 30 fps: rest, 0.5 m/s ramp, hold, 20 cm step back, 100 mm one-frame spike (noise σ = 5 mm)"
set xlabel "time (s)"
set ylabel "x (mm)"
set key top left box opaque
set grid
set key autotitle columnhead
set xrange [0:5]
set yrange [-40:640]
plot data using 1:3 with points pt 7 ps 0.45 lc rgb "#b0b0b0" title "raw input", \
     data using 1:2 with lines lw 2 lc rgb "black" dt 2 title "truth", \
     data using 1:4 with steps lw 2 lc rgb "#1a9850" title "posewire", \
     data using 1:5 with lines lw 1.5 lc rgb "#d73027" title "Holt (0.5, 0.5, 0.5, 0.05, 0.04)", \
     data using 1:6 with lines lw 1.5 lc rgb "#4575b4" title columnheader(6)
