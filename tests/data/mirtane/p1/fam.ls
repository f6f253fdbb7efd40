fam_01.phs
fam_02.phs
fam_03.phs
fam_04.phs
