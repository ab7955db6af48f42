package FilenameGuess;

# The rules behind ParseFilename.pl: from a file name (with its extension,
# no folder) to ("tv", series, season, episode) or ("movie", title), or an
# empty list. Series and titles keep their dots, which the caller reads as
# blanks; underscores are turned into blanks here.

use strict;
use warnings;

# Words that end a title: everything from the first of them on describes
# the release, not the film.
my $RELEASE_WORDS = qr{
    (?: 480p | 576p | 720p | 1080[pi] | 2160p | 4k | uhd
      | blu-?ray | bdrip | brrip | bdremux | remux | dvd(?:rip|scr|r)? | hdtv(?:rip)? | hdrip
      | web(?:-?dl|-?rip)? | hdcam | cam(?:rip)? | ts | telesync
      | [xh]\.?26[45] | hevc | avc | xvid | divx
      | aac(?:2\.0)? | ac-?3 | dts(?:-hd)? | truehd | flac | mp3
      | proper | repack | extended | unrated | limited | internal | multi | dubbed | subbed )
}xi;

my $SEP = qr{[\s._\-]};
# The start of a word where underscores separate words too.
my $START = qr{(?<![[:alnum:]])};

sub _clean_name {
    my ($text) = @_;
    $text =~ tr/_/ /;
    $text =~ s/\A[\s.]+//;
    $text =~ s/[\s.\-]+\z//;
    return $text;
}

sub _episode {
    my ($series, $season, $episode) = @_;
    $series = _clean_name($series);
    return () unless length $series;
    return ('tv', $series, $season + 0, $episode + 0);
}

sub guess {
    my ($name) = @_;
    return () unless defined $name && length $name;

    my $stem = $name;
    $stem =~ s/\.[A-Za-z0-9]{1,5}\z//;

    # Leading group tags, "[Group]" (several may stand in a row).
    my $grouped = $stem =~ s/\A\s*(?:\[[^\]]*\][\s_]*)+//;

    # Season and episode: S01E02, s1.e2, S01 E02 (a second episode is ignored).
    if ($stem =~ /\A(.*?)$SEP*$START[Ss](\d{1,2})$SEP?[Ee](\d{1,3})(?!\d)/) {
        return _episode($1, $2, $3);
    }
    # 1x02, 10x125.
    if ($stem =~ /\A(.*?)$SEP*$START(\d{1,2})[xX](\d{2,3})(?![[:alnum:]])/) {
        return _episode($1, $2, $3);
    }
    # "Season 1 Episode 2" in words.
    if ($stem =~ /\A(.*?)$SEP*${START}Season$SEP*(\d{1,2})$SEP*Episode$SEP*(\d{1,3})(?!\d)/i) {
        return _episode($1, $2, $3);
    }
    # A group-tagged release numbered by episode alone: "[Group] Show - 05".
    if ($grouped && $stem =~ /\A(.+?)[\s_]+-[\s_]+(\d{1,3})(?:v\d)?(?:[\s_\[(]|\z)/) {
        return _episode($1, 1, $2);
    }

    # A movie: the title ends before its (last) year or its first release word.
    my $title = $stem;
    if ($title =~ /\A(.*[^\s._\-(\[])$SEP*[(\[]?$START(?:19|20)\d\d(?![[:alnum:]])/) {
        $title = $1;
    } elsif ($title =~ /\A(.+?)$SEP+[(\[]?$RELEASE_WORDS(?![[:alnum:]])/) {
        $title = $1;
    }
    $title = _clean_name($title);
    return () unless length $title;
    return ('movie', $title);
}

1;
