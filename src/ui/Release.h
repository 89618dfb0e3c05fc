#pragma once
// Letting go of what a part of the tree keeps only to paint faster: the
// images lazy lists keep of their rows and the layers clips and shadows keep
// on their nodes. All of it is made again the next time that part paints, so
// a screen the user is not looking at (a hidden tab) need not hold it.
#include <QtGlobal>

#include "ui/View.h"

namespace ui {

class Node;

// `content`, which gives back the row images and layers kept under it when
// it is built hidden after having been shown, and tells the views under it
// that they are hidden (Env::hidden), so they can let go of their pictures.
// Its state, its built rows and its scroll positions stay: shown again, it
// paints what it painted before, only from scratch.
View releasedWhenHidden(View content, bool hidden);

// `content` while something opaque covers it whole (a conversation opened
// over the tab it was opened from): covered, it paints nothing, so what
// changes above it never paints it again underneath, and it gives back its
// row images and layers as a hidden tab does. Its state stays: uncovered, it
// paints what it painted before.
View releasedWhenCovered(View content, bool covered);

// Lets go of the row images and kept layers of n and everything under it
// now; returns the bytes they held. Call it on the thread that builds the
// tree, between frames.
qint64 releaseKept(Node& n);

}  // namespace ui
