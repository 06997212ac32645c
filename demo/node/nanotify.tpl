A new file area has been created at ~A on ~D at ~T.

  Area:     ~E
  Comment:  ~C
  By:       ~U (the file ~N came from ~S)
  First:    ~N  ~O

Link it by sending +~E to the robot K-Rov.
