; The test node 2:5020/100 for the inbound scan.
ADDRESS         2:5020/100
AKA             2:463/68
INBOUND         INBOUND/
OutBOUND        OUTBOUND/
MAIL_IN         NETMAIL/
MAIL_OUT        NETMAIL/
LogName         K-ROV.LOG
CreatPath       NEWAREAS/
FileList        FILES.BBS
FileListFormat  ~12N ~D
DefaultExclude  *.EXE

; 2:5020/1 may create areas and replace files; 2:5020/2 may do neither.
Node  2:5020/1  SECRET  A  +A +E
Node  2:5020/2  OTHER   A
Node  2:5020/7  SEVEN   A
