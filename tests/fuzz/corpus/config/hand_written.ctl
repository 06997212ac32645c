; Configuration of the test node 2:5020/100, written by hand.
ADDRESS		2:5020/100	; main address
INBOUND         INBOUND/
OutBOUND        OUTBOUND
BinkOutBOUND    BINKOUT/
MAIL_IN         NETMAIL/
MAIL_OUT        NETMAIL/
LogName         K-ROV.LOG

Node  2:5020/1  SECRET  A
Node  2:5020/2  OTHER   A,B  +T
