; K-Rov configuration of the demo node 2:5020/9999.
; Relative directories are taken from the node directory, where the demo
; runs k-rov.

ADDRESS         2:5020/9999
AKA             2:5020/9999.1

INBOUND         INBOUND/
OutBOUND        OUTBOUND/
BinkOutBOUND    BINKOUT/
MAIL_IN         NETMAIL/
MAIL_OUT        NETMAIL/
LogName         K-ROV.LOG

WaitPrompt      0
KillDupFiles    Yes

; Linked systems: address, password, groups, flags.
Node  2:5020/1     UPLINK    A
Node  2:5020/2     DOWNLINK  A    +T
