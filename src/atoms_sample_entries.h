// Umbrella header of one family of box classes: includes the header of every
// class of the family (src/atom_<type>.h).
#pragma once

#include "src/engine/atom.h"

// Video sample entries and their configuration and picture boxes.
#include "src/atom_avc1.h"
#include "src/atom_avcc.h"
#include "src/atom_clap.h"
#include "src/atom_colr.h"
#include "src/atom_d263.h"
#include "src/atom_encv.h"
#include "src/atom_mp4v.h"
#include "src/atom_pasp.h"
#include "src/atom_s263.h"
#include "src/atom_smi.h"
#include "src/atom_video.h"

// Audio sample entries and their configuration boxes.
#include "src/atom_ac3.h"
#include "src/atom_alac.h"
#include "src/atom_amr.h"
#include "src/atom_dac3.h"
#include "src/atom_damr.h"
#include "src/atom_enca.h"
#include "src/atom_sound.h"
