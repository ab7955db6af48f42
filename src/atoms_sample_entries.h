// Umbrella header of one family of box classes: includes the header of every
// class of the family (src/atom_<type>.h).
#pragma once

#include "src/mp4atom.h"
