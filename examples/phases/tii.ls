tii_01.phs
tii_02.phs
tii_03.phs
tii_04.phs
tii_05.phs
tii_06.phs
