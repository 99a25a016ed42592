<?xml version="1.0"?>
<!DOCTYPE wpavvendef [<!ENTITY defver SYSTEM "{HTTP}/entity/vipre.txt">]>
<wpavvendef><vdate>12/06/2026</vdate><defver>&defver;</defver></wpavvendef>
