# gnuplot -e "data='FILE'; out='PNG'" bench/skeleton_accuracy.gp
# The open tracker's skeleton per joint (tracker-skeleton-accuracy --plot FILE): mean error on top,
# the share within 100 mm below, the recorded dance on two builds beside the hard motions, each
# panel with the goal of the joints it judges (core joints by the mean, limbs by the share).
set terminal pngcairo size 1100,760 font "sans,10" noenhanced
set output out
set multiplot layout 2,1 title "Open tracker: skeleton joints against drawn truth (640 x 480, the sensor's noise model on)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9
set grid ytics
set key outside top center horizontal
set xtics rotate by -30 nomirror
set ylabel "mean error (mm)"
set yrange [0:*]
set arrow 1 from graph 0, first 60 to graph 1, first 60 nohead dt 2 lw 2 lc rgb "#c00000" front
set label 1 "goal for head, neck, torso, shoulders, hips: mean <= 60 mm" at graph 0.99, first 60 right offset 0,0.7 tc rgb "#c00000" front
plot data using 3:xtic(2) title "dance, two builds" lc rgb "#4a7ab8", \
     '' using 4 title "turning, crouching, arms across, person behind" lc rgb "#e0a030"
unset arrow 1
unset label 1
set ylabel "within 100 mm (%)"
set yrange [0:105]
set arrow 2 from graph 0, first 85 to graph 1, first 85 nohead dt 2 lw 2 lc rgb "#c00000" front
set label 2 "goal for elbows, hands, knees, feet: >= 85 % within 100 mm" at graph 0.99, first 85 right offset 0,0.7 tc rgb "#c00000" front
plot data using ($5*100):xtic(2) title "dance, two builds" lc rgb "#4a7ab8", \
     '' using ($6*100) title "turning, crouching, arms across, person behind" lc rgb "#e0a030"
unset multiplot
